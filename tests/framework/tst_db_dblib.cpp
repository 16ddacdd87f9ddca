/*
 * Exercises the data-set and connection routines (ReopenDataSet, SetDataSetOrderBy, the requery
 * helpers, QueryScalar, the row-lock calls and DeleteFromTables) and the TCvSQLDatabase lookup of
 * a connect string from a program ID. Every test function gets a fresh suite from init, with
 * Parent and Child tables of three rows each. It ends in cleanup, which empties the row-lock list
 * before the connections go. A second connection from connect() stands in for another user, whose
 * delete or held edit the routine under test has to meet.
 */
#include "CvConfigInfo.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

// Data-set routines and connections by program ID, on both back ends.
class TestDBLib : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Main connection to the PERMITS database; the count helper and most routines under test run
    // through it.
    std::unique_ptr<TCvSQLDatabase> m_conn;

    // Opens a new, independent connection to PERMITS, so a test can change or lock rows outside
    // the data set it checks.
    std::unique_ptr<TCvSQLDatabase> connect()
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        conn->Connect();
        return conn;
    }

    int count(const QString& table)
    {
        return QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

private slots:
    // Parent rows are p1..p3 with PermitNo ending 1..3 and Amount 1..3. Child rows take PermitNo
    // ending i % 2 + 1, so c2 ends in 1 while c1 and c3 end in 2. The delete tests depend on that
    // split.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = connect();
        // The dialect turns %KEY%, %TEXT% and %INT% into each back end's column types, so one
        // statement serves both.
        const TCvSqlDialect dialect(TTestDatabase::Backend());
        for (const char* table : {"Parent", "Child"})
            m_conn->ExecSQL(dialect.ExpandTypes(QStringLiteral("CREATE TABLE %1 (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                               "PermitNo %TEXT%, Amount %INT%)")
                                                    .arg(QLatin1String(table))));
        for (int i = 1; i <= 3; ++i) {
            m_conn->ExecSQL(QStringLiteral("INSERT INTO Parent VALUES (?, ?, ?)"),
                            {QStringLiteral("p%1").arg(i), QStringLiteral("XY26PMT00000%1").arg(i), i});
            m_conn->ExecSQL(QStringLiteral("INSERT INTO Child VALUES (?, ?, ?)"),
                            {QStringLiteral("c%1").arg(i), QStringLiteral("XY26PMT00000%1").arg(i % 2 + 1), i});
        }
    }
    // RowLockCount and ReleaseRowLockList use a list outside any one connection, so it is emptied
    // before the connections close. Otherwise the next test would not start at zero locks. The
    // program file name is cleared for the same reason.
    void cleanup()
    {
        ReleaseRowLockList();
        m_conn.reset();
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    // The connect string must not depend on whether the program name or the config info is set
    // first, nor on the case of the name.
    void connectionTakesItsStringFromTheProgramId()
    {
        m_db->WriteSettingsFile();
        // Points the program file name into the test folder, beside the settings file just
        // written, for TCvConfigInfo to read.
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        TCvConfigInfo info;
        TCvSQLDatabase byNameFirst;
        byNameFirst.SetProgramName(QStringLiteral("PERMITS"));
        byNameFirst.SetCvConfigInfo(&info);
        TCvSQLDatabase byInfoFirst;
        byInfoFirst.SetCvConfigInfo(&info);
        byInfoFirst.SetProgramName(QStringLiteral("permits"));
        QCOMPARE(byNameFirst.ConnectString(), m_db->ProgramConnectionString(QStringLiteral("PERMITS")));
        QCOMPARE(byInfoFirst.ConnectString(), byNameFirst.ConnectString());
        byInfoFirst.Connect();
        QCOMPARE(byInfoFirst.Database(), QStringLiteral("PERMITS"));
        std::unique_ptr<TCvMSQuery> scratch(byInfoFirst.CreateDataSet());
        QVERIFY(qobject_cast<TCvMSQuery*>(scratch.get()));
        // Clearing the program name clears the derived connect string as well.
        byNameFirst.SetProgramName(QString());
        QCOMPARE(byNameFirst.ConnectString(), QString());
        TCvSQLDatabase unknown;
        unknown.SetCvConfigInfo(&info);
        unknown.SetProgramName(QStringLiteral("NOSUCH"));
        // A program ID with no entry fails at Connect, not when the name is set.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, unknown.Connect());
    }

    void crossDatabaseNames()
    {
        // Another suite database is reached by its name, as on one server.
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM CFG..ConnectLib WHERE ProgramID = :Id"),
                             {QStringLiteral("permits")})
                     .toInt(),
                 1);
    }

    // Parameter names come as a semicolon list, and their values as a QVariantList or, for one
    // name, a single value. Amount 2..3 matches p2 and p3, giving 2 rows. The lower-case permit
    // number still matches one row, so the comparison ignores case on both back ends.
    void reopenWithParameters()
    {
        TCvMSQuery q;
        q.setObjectName(QStringLiteral("qryX"));
        q.SetConnection(m_conn.get());
        q.SetSQLText(QStringLiteral("SELECT * FROM Parent WHERE Amount >= :A AND Amount <= :B"));
        ReopenDataSet(&q, QStringLiteral("A;B"), QVariantList{2, 3});
        QCOMPARE(q.RecordCount(), 2);
        q.SetSQLText(QStringLiteral("SELECT * FROM Parent WHERE PermitNo = :PerNo"));
        ReopenDataSet(&q, QStringLiteral("PerNo"), QStringLiteral("xy26pmt000001"));
        QCOMPARE(q.RecordCount(), 1);
        q.SetSQLText(QStringLiteral("SELECT * FROM NoSuchTable"));
        try {
            ReopenDataSet(&q, QString(), QVariant());
            QFAIL("no exception");
        } catch (const EDatabaseError& e) {
            // On failure the error message gains a CRLF and "DataSet: " followed by the object
            // name, and the data set is left closed.
            QVERIFY(e.Message().endsWith(QStringLiteral("\r\nDataSet: qryX")));
        }
        QVERIFY(!q.Active());
    }

    // The AfterOpen counter shows a reopen happens only when the order-by text really changes.
    // Open counts 1, and "Amount DESC" reopens for 2. Spacing and case are ignored, so " amount
    // desc" keeps it at 2. The first row then has Amount 3.
    void orderByReopensOnlyWhenItChanges()
    {
        TCvMSQuery q;
        q.SetConnection(m_conn.get());
        q.SetSQLText(QStringLiteral("SELECT * FROM Parent"));
        int opens = 0;
        q.AfterOpen = [&](TCvDataSet*) { ++opens; };
        q.Open();
        SetDataSetOrderBy(&q, QStringLiteral("Amount DESC"));
        QCOMPARE(opens, 2);
        QCOMPARE(q.FieldByName(QStringLiteral("Amount")).AsInteger(), 3);
        SetDataSetOrderBy(&q, QStringLiteral(" amount  desc"));
        QCOMPARE(opens, 2);
    }

    // After Last the cursor is on p3. Reopening in descending order puts p3 first, so keeping the
    // unique key gives RecNo 1.
    void requeryKeepsTheRow()
    {
        TCvMSQuery q;
        q.SetConnection(m_conn.get());
        q.SetSQLText(QStringLiteral("SELECT * FROM Parent ORDER BY Amount"));
        q.Open();
        q.Last();
        RequeryKeepUniqueKey(&q, QStringLiteral("SELECT * FROM Parent ORDER BY Amount DESC"));
        QCOMPARE(q.FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("p3"));
        QCOMPARE(q.RecNo(), 1);
    }

    void requeryGridChoosesTheNeighbour_data()
    {
        QTest::addColumn<bool>("byLast");
        QTest::addColumn<QString>("landsOn");
        // On the last row but not at the end, the neighbour is the row itself.
        QTest::newRow("last row reached by Next") << false << QStringLiteral("p1");
        QTest::newRow("at the end after Last") << true << QStringLiteral("p2");
    }
    // Both paths stand on p3 before another connection deletes it, so q still holds the stale row
    // when RequeryGridKeepPosition runs with no grid. The data rows give where each path ends.
    void requeryGridChoosesTheNeighbour()
    {
        QFETCH(bool, byLast);
        QFETCH(QString, landsOn);
        TCvMSQuery q;
        q.SetConnection(m_conn.get());
        q.SetSQLText(QStringLiteral("SELECT * FROM Parent ORDER BY Amount"));
        q.Open();
        if (byLast) {
            q.Last();
        } else {
            q.Next();
            q.Next();
        }
        QCOMPARE(q.FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("p3"));
        auto other = connect();
        other->ExecSQL(QStringLiteral("DELETE FROM Parent WHERE UniqueKey = 'p3'"));
        RequeryGridKeepPosition(&q, nullptr, QString());
        QCOMPARE(q.FieldByName(QStringLiteral("UniqueKey")).AsString(), landsOn);
    }

    // No Parent PermitNo equals "O'NEIL", so MAX runs over all three rows and gives 3.
    void queryScalar()
    {
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT MAX(Amount) FROM Parent WHERE PermitNo <> :P"),
                             {QStringLiteral("O'NEIL"), 99})
                     .toInt(),
                 3);
        // A query with no rows gives a null QVariant, not 0.
        QVERIFY(QueryScalar(m_conn.get(), QStringLiteral("SELECT Amount FROM Parent WHERE 1 = 0")).isNull());
    }

    // Locking a key that does not exist returns false and records nothing. Locking p1 a second
    // time throws even on the same connection. LockRows with an empty filter reaches the locked p1
    // and throws, giving back what it took, so the count stays 1 and keys stays empty. After the
    // unlocks, "Amount > 1" locks p2 and p3.
    void lockRows()
    {
        QVERIFY(!LockRow(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("nosuch")));
        QCOMPARE(RowLockCount(), 0);
        QVERIFY(LockRow(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("p1")));
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, LockRow(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("p1")));
        QCOMPARE(RowLockCount(), 1);
        QStringList keys;
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, LockRows(m_conn.get(), QStringLiteral("Parent"), QString(), &keys));
        QVERIFY(keys.isEmpty());
        QCOMPARE(RowLockCount(), 1); // what the failed call took, it gave back
        QVERIFY(
            UnlockRow(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("P1"))); // found without regard to case
        QVERIFY(!UnlockRow(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("p1")));
        LockRows(m_conn.get(), QStringLiteral("Parent"), QStringLiteral("Amount > 1"), &keys);
        QCOMPARE(keys.size(), 2);
        UnlockRows(m_conn.get(), QStringLiteral("Parent"), keys);
        QCOMPARE(RowLockCount(), 0);
    }

    // The other connection holds c2 in Edit, and c2 is the only Child row whose PermitNo ends in
    // 1. Deleting from Parent and then Child with that filter removes p1 first and then fails on
    // c2, so the whole call is undone. Once the edit is cancelled the same call removes p1 and c2,
    // leaving 2 rows in each table. An empty filter deletes every row.
    void deleteFromTablesIsAllOrNothing()
    {
        auto other = connect();
        TCvMSQuery editing;
        editing.SetConnection(other.get());
        editing.SetSQLText(QStringLiteral("SELECT * FROM Child WHERE UniqueKey = 'c2'")); // PermitNo ...001
        editing.Open();
        editing.Edit();
        const QString where = QStringLiteral("PermitNo = 'XY26PMT000001'");
        QVERIFY_THROWS_EXCEPTION(
            ECvDBLockError, DeleteFromTables(m_conn.get(), {QStringLiteral("Parent"), QStringLiteral("Child")}, where));
        QCOMPARE(count(QStringLiteral("Parent")), 3); // the first table's delete was rolled back
        QCOMPARE(count(QStringLiteral("Child")), 3);
        QCOMPARE(RowLockCount(), 0);
        editing.Cancel();
        // Editing p1 from the other connection succeeds, which shows the failed delete left no
        // lock on it.
        TCvMSQuery parent; // no lock of the failed call is left behind
        parent.SetConnection(other.get());
        parent.SetSQLText(QStringLiteral("SELECT * FROM Parent WHERE UniqueKey = 'p1'"));
        parent.Open();
        parent.Edit();
        parent.Cancel();

        DeleteFromTables(m_conn.get(), {QStringLiteral("Parent"), QStringLiteral("Child")}, where);
        QCOMPARE(count(QStringLiteral("Parent")), 2);
        QCOMPARE(count(QStringLiteral("Child")), 2);
        DeleteFromTables(m_conn.get(), {QStringLiteral("Child")}, QString());
        QCOMPARE(count(QStringLiteral("Child")), 0);
    }

    // DeleteFromTables called inside the caller's transaction leaves it open. The caller's
    // Rollback then brings back the deleted p1, giving 3 rows.
    void callerTransactionIsLeftAlone()
    {
        m_conn->StartTransaction();
        DeleteFromTables(m_conn.get(), {QStringLiteral("Parent")}, QStringLiteral("Amount = 1"));
        QVERIFY(m_conn->InTransaction());
        m_conn->Rollback();
        QCOMPARE(count(QStringLiteral("Parent")), 3);
    }
};

PR_TEST_GUILESS_MAIN(TestDBLib)
#include "tst_db_dblib.moc"
