/*
 * Tests the data-set engine, which runs TCvMSQuery objects over TCvSQLDatabase connections,
 * together with its record locks. Before each test init builds a fresh suite, connects to the
 * PERMITS catalog and creates two tables with the dialect's type placeholders: LockTest, with a
 * primary key and rows key1 to key3 carrying amounts 10, 20 and 30, and NoKey, with no key and one
 * row ('A', 'x'). The tests cover opening, parameters and macros, editing, posting, inserting and
 * deleting. They also cover lock refusals between data sets, connections and processes,
 * master-detail links, and a routine registered in the process. Another process is started from
 * PR_LOCK_HELPER and driven by single lines on its stdin and stdout.
 */
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRegionalSettings.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <csignal>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

// The data-set engine and its record locks, on both back ends.
class TestDataSets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // The main connection; cleanup releases it before the database it points at.
    std::unique_ptr<TCvSQLDatabase> m_conn;

    // Makes a new connection to PERMITS, separate from m_conn; tests use it for a second editor
    // that must be refused.
    std::unique_ptr<TCvSQLDatabase> connect()
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        conn->Connect();
        return conn;
    }

    // Builds a query bound to conn that is not yet open; the object name tells data sets apart.
    std::unique_ptr<TCvMSQuery> query(TCvSQLDatabase* conn, const QString& sql,
                                      const QString& name = QStringLiteral("qryTest"))
    {
        auto q = std::make_unique<TCvMSQuery>();
        q->setObjectName(name);
        q->SetConnection(conn);
        q->SetSQLText(sql);
        return q;
    }

    // Opens a query on m_conn and returns the first field of its first row; the query is destroyed
    // on return.
    QVariant scalar(const QString& sql)
    {
        auto q = query(m_conn.get(), sql);
        q->Open();
        return q->Field(0)->Value();
    }

    // A lock helper process together with the first line it printed.
    struct Helper
    {
        std::unique_ptr<QProcess> process;
        QString firstLine;
    };

    // Starts the helper with the PERMITS connection string, the LockTest table and a key. It waits
    // up to 30 s for a first line; if nothing arrives, firstLine stays empty and the caller's
    // comparison with "LOCKED" fails instead of hanging.
    Helper startHelper(const QString& key)
    {
        Helper helper{std::make_unique<QProcess>(), QString()};
        helper.process->start(QStringLiteral(PR_LOCK_HELPER),
                              {m_db->ConnectionString(QStringLiteral("PERMITS")), QStringLiteral("LockTest"), key});
        if (helper.process->waitForReadyRead(30000))
            helper.firstLine = QString::fromUtf8(helper.process->readLine()).trimmed();
        return helper;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = connect();
        // ExpandTypes replaces %KEY%, %TEXT%, %INT% and %DATETIME% with the back end's column
        // types.
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE LockTest (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                        "Name %TEXT%, Amount %INT%, Issued %DATETIME%)")));
        // NoKey has no primary key; %TEXT% is expanded once and used for both columns through arg.
        m_conn->ExecSQL(QStringLiteral("CREATE TABLE NoKey (Code %1, Name %1)")
                            .arg(TCvSqlDialect(TTestDatabase::Backend()).ExpandTypes(QStringLiteral("%TEXT%"))));
        // Rows key1 to key3 with names "Name 1" to "Name 3", amounts 10, 20 and 30, and Issued
        // left null.
        for (int i = 1; i <= 3; ++i)
            m_conn->ExecSQL(QStringLiteral("INSERT INTO LockTest (UniqueKey, Name, Amount) VALUES (?, ?, ?)"),
                            {QStringLiteral("key%1").arg(i), QStringLiteral("Name %1").arg(i), i * 10});
        m_conn->ExecSQL(QStringLiteral("INSERT INTO NoKey (Code, Name) VALUES ('A', 'x')"));
    }
    void cleanup()
    {
        m_conn.reset();
        m_db.reset();
    }

    // A database emptied of its tables is told in plain words first, the database's own text after:
    // a refusal, not a fault.
    void aMissingTableIsToldInPlainWords()
    {
        // AccessGone does not exist, so Open must throw the refusal type rather than a generic
        // error.
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM AccessGone"));
        try {
            q->Open();
            QFAIL("no error");
        } catch (const ECvServerRefusal& error) {
            // The plain sentence comes first; after a blank line, "The database said: " is
            // followed by the server's text, which must name the table in any case.
            QVERIFY2(
                error.Message().startsWith(QLatin1String("A table the program needs is missing from the database")),
                qPrintable(error.Message()));
            QVERIFY2(error.Message().contains(QLatin1String("\n\nThe database said: ")) &&
                         error.Message().contains(QLatin1String("accessgone"), Qt::CaseInsensitive),
                     qPrintable(error.Message()));
        }
    }

    // Texts that repeat down a column, next to each other or a few rows apart, and null beside empty
    // text: every row reads back as the database holds it, past the rows where columns are tried,
    // and what was read stays as read after the data set is closed.
    void repeatedTextsReadBackAsStored()
    {
        // Seven codes: null, empty text, trailing spaces and all spaces sit beside repeated
        // "NORTH".
        const QVariantList codes{QStringLiteral("NORTH"), QVariant(),
                                 QStringLiteral("SOUTH"), QStringLiteral(""),
                                 QStringLiteral("NORTH"), QStringLiteral("EAST  "),
                                 QStringLiteral("   ")};
        // 200 rows whose codes cycle through the seven by i % 7, e.g. i = 8 gives the null code.
        // Names are unique for the first 100 rows and "same" after that.
        for (int i = 0; i < 200; ++i)
            m_conn->ExecSQL(QStringLiteral("INSERT INTO NoKey (Code, Name) VALUES (?, ?)"),
                            {codes[i % codes.size()],
                             i < 100 ? QVariant(QStringLiteral("row %1").arg(i)) : QVariant(QStringLiteral("same"))});
        // Keeps null codes but leaves out init's row 'A', so exactly the 200 inserted rows come
        // back.
        const QString sql = QStringLiteral("SELECT Code, Name FROM NoKey WHERE Code IS NULL OR Code <> 'A'");
        auto q = query(m_conn.get(), sql);
        q->Open();
        // A plain QSqlQuery on the same connection supplies the reference values.
        QSqlQuery bare(m_conn->Db());
        QVERIFY(bare.exec(sql));
        int rows = 0;
        QVariantList read;
        QVariantList expected;
        for (q->First(); !q->Eof(); q->Next(), ++rows) {
            QVERIFY(bare.next());
            for (int column = 0; column < 2; ++column) {
                const QVariant stored = bare.value(column);
                read.append(q->Field(column)->Value());
                QCOMPARE(read.last().isNull(), stored.isNull());
                // The expected text is the stored one with trailing spaces removed, e.g. "EAST  "
                // becomes "EAST" and "   " becomes empty, while nullness must match exactly.
                expected.append(stored.toString().remove(QRegularExpression(QStringLiteral(" +$"))));
                QCOMPARE(read.last().toString(), expected.last().toString());
            }
        }
        QCOMPARE(rows, 200);
        // The values kept in read are compared again after Close.
        q->Close();
        for (int i = 0; i < read.size(); ++i)
            QCOMPARE(read[i].toString(), expected[i].toString());
    }

    void paramsMacrosAndOrder()
    {
        // A three-line SQL text with the parameter :Min on the second line and the macro &Extra on
        // the third.
        auto q =
            query(m_conn.get(), QStringLiteral("SELECT UniqueKey, Name FROM LockTest\nWHERE Amount >= :Min\n&Extra"));
        // Parameter names are found without regard to case.
        q->ParamByName(QStringLiteral("min")).Value = 20;
        // The macro's text holds ':NotAParam' inside quotes, which does not become a parameter, so
        // Params has one entry.
        q->MacroByName(QStringLiteral("Extra")).Value = QStringLiteral("AND Name <> ':NotAParam'");
        q->SetOrderBy(QStringLiteral("Amount DESC"));
        q->Open();
        // Amount >= 20 keeps key2 and key3, and the DESC order puts key3 first.
        QCOMPARE(q->RecordCount(), 2);
        QCOMPARE(q->FieldByName(QStringLiteral("uniquekey")).AsString(), QStringLiteral("key3"));
        QCOMPARE(q->Params().size(), 1);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->ParamByName(QStringLiteral("NotAParam")));
        q->Close();
        // Lines are numbered from zero, so index 1 is the WHERE line; rewriting it adds :Name and
        // keeps the value set for Min.
        q->SQL()[1] = QStringLiteral("WHERE Name = :Name AND Amount >= :Min");   // the line after WHERE, rewritten
        q->ParamByName(QStringLiteral("Name")).Value = QStringLiteral("name 1"); // text compares without case
        q->Open();
        // "name 1" matches "Name 1" only because text compares without case, but key1's amount of
        // 10 fails Min = 20.
        QCOMPARE(q->RecordCount(), 0); // Min is still 20
        q->Close();
        q->ParamByName(QStringLiteral("Min")).Value = 0;
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
    }

    void editPostInsertDelete()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest ORDER BY UniqueKey"));
        int afterInsert = 0;
        // Runs on each Append and fills in the key, so the posted row becomes key9.
        q->AfterInsert = [&](TCvDataSet* ds) {
            ++afterInsert;
            ds->FieldByName(QStringLiteral("UniqueKey")).SetValue(QStringLiteral("key9"));
        };
        q->Open();
        q->Edit();
        QCOMPARE(q->State(), TDataSetState::dsEdit);
        q->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("O'NEIL [x]"));
        // OldValue still holds the pre-edit text while the edit is open.
        QCOMPARE(q->FieldByName(QStringLiteral("Name")).OldValue().toString(), QStringLiteral("Name 1"));
        q->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("O'NEIL [x]"));

        // Append calls AfterInsert once; the post writes key9 with Amount 90 and leaves the other
        // columns null.
        q->Append();
        QCOMPARE(afterInsert, 1);
        q->FieldByName(QStringLiteral("Amount")).SetAsInteger(90);
        q->Post();
        QCOMPARE(scalar(QStringLiteral("SELECT Amount FROM LockTest WHERE UniqueKey = 'key9'")).toInt(), 90);
        QCOMPARE(q->RecordCount(), 4);

        // Locate moves to key2; Delete removes it from both the table and the data set.
        QVERIFY(q->Locate(QStringLiteral("UniqueKey"), QStringLiteral("key2")));
        q->Delete();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM LockTest")).toInt(), 3);
        QCOMPARE(q->RecordCount(), 3);
    }

    // Rows share one list of cells: inserting, cancelling, posting and deleting in the middle must
    // leave every other row's cells where they were.
    void middleRowsComeAndGoWithoutDisturbingTheOthers()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT UniqueKey, Name, Amount FROM LockTest ORDER BY UniqueKey"));
        // Renders each row's three cells as "key/name/amount" and joins the rows with '|', so the
        // position of every row can be compared at once.
        const auto rows = [&q] {
            QStringList texts;
            for (int row = 0; row < q->RecordCount(); ++row)
                texts.append(QStringLiteral("%1/%2/%3")
                                 .arg(q->CellValue(row, 0).toString(), q->CellValue(row, 1).toString(),
                                      q->CellValue(row, 2).toString()));
            return texts.join(QLatin1Char('|'));
        };
        q->Open();
        q->Next();
        // Inserting from the second row puts the new row at RecNo 2, between key1 and key2, and
        // its empty cells show before it is posted.
        q->Insert();
        QCOMPARE(q->RecNo(), 2);
        q->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("typed"));
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|//|key2/Name 2/20|key3/Name 3/30"));
        // Cancel takes the unposted row out and puts the cursor back on key2.
        q->Cancel();
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|key2/Name 2/20|key3/Name 3/30"));
        QCOMPARE(q->FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("key2"));

        q->Edit();
        q->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Changed"));
        q->Post();
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|key2/Changed/20|key3/Name 3/30"));

        // key15 is inserted at the cursor, before key2, which is also where "key15" sorts as text,
        // so Refresh keeps the same order.
        q->Insert();
        q->FieldByName(QStringLiteral("UniqueKey")).SetAsString(QStringLiteral("key15"));
        q->FieldByName(QStringLiteral("Amount")).SetAsInteger(15);
        q->Post();
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|key15//15|key2/Changed/20|key3/Name 3/30"));

        QVERIFY(q->Locate(QStringLiteral("UniqueKey"), QStringLiteral("key2")));
        q->Delete();
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|key15//15|key3/Name 3/30"));
        // After deleting key2 the cursor moves to the following row, key3.
        QCOMPARE(q->FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("key3"));
        q->Refresh();
        QCOMPARE(rows(), QStringLiteral("key1/Name 1/10|key15//15|key3/Name 3/30"));
    }

    void beforePostRefusalKeepsTheEdit()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key1'"));
        // Every post is refused by throwing from BeforePost.
        q->BeforePost = [](TCvDataSet*) { throw EDBEditError(QStringLiteral("Name is required")); };
        q->Open();
        q->Edit();
        QVERIFY_THROWS_EXCEPTION(EDBEditError, q->Post());
        // The refused post leaves the data set in edit mode; LockTableName is non-empty while the
        // lock is held and empty again after Cancel.
        QCOMPARE(q->State(), TDataSetState::dsEdit);
        QVERIFY(!q->LockTableName().isEmpty()); // a failed post keeps the lock
        q->Cancel();
        QVERIFY(q->LockTableName().isEmpty());
    }

    void secondEditorIsRefusedWithTheHolder()
    {
        // The user name is longer than 30 characters, so the refusal shows it cut short. It is
        // cleared at the end of the test.
        TCvSystemInfo::SetUserName(QStringLiteral("CLERK-WITH-A-VERY-LONG-NAME-OVER-THIRTY"));
        auto first = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key2'"),
                           QStringLiteral("qryFirst"));
        // second uses its own connection; sameConn shares m_conn with first.
        auto otherConn = connect();
        auto second = query(otherConn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key2'"),
                            QStringLiteral("qrySecond"));
        auto sameConn = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key2'"),
                              QStringLiteral("qrySame"));
        first->Open();
        second->Open();
        sameConn->Open();
        first->Edit();
        try {
            second->Edit();
            QFAIL("the second editor got the lock");
        } catch (const ECvDBLockError& refused) {
            // The refusal message is split on CRLF into its lines.
            const QStringList lines = refused.Message().split(QStringLiteral("\r\n"));
            QCOMPARE(lines.value(0), QStringLiteral("The requested lock could not be granted."));
            QCOMPARE(lines.value(1), QString());
            QCOMPARE(lines.value(2), QStringLiteral("The record is already being edited."));
            // The name is cut to 30 characters: "CLERK-WITH-A-VERY-LONG-NAME-OV".
            QCOMPARE(lines.value(3), QStringLiteral("     User Name: CLERK-WITH-A-VERY-LONG-NAME-OV"));
            QCOMPARE(lines.value(4), QStringLiteral("     Computer Name: ") + TCvSystemInfo::ComputerName().left(30));
            // The program name is the test executable's name.
            QCOMPARE(lines.value(5), QStringLiteral("     Program Name: tst_db_datasets"));
            QVERIFY(lines.value(6).startsWith(QStringLiteral("     Time Locked: ")));
            // mid(18) skips the 18 characters of "     Time Locked: ", and the first
            // space-separated piece must parse as a date under the regional settings.
            QVERIFY(TCvRegionalSettings::Instance()
                        .ParseDate(lines.value(6).mid(18).section(QLatin1Char(' '), 0, 0))
                        .isValid());
            QCOMPARE(lines.value(7), QStringLiteral("     Table Name: LockTest"));
            QCOMPARE(refused.UniqueKey, QStringLiteral("key2"));
        }
        QCOMPARE(second->State(), TDataSetState::dsBrowse);
        // A second data set on the holder's own connection is refused too.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, sameConn->Edit()); // one connection, two data sets
        QVERIFY(second->IsLocked());
        // Delete needs the same lock and is refused while first holds it. first's Post then
        // releases the lock.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, second->Delete());
        first->Post();
        QVERIFY(!second->IsLocked());
        second->Edit();
        second->Cancel();
        TCvSystemInfo::SetUserName(QString());
    }

    // Record locks are independent of transactions on the connection.
    void lockDoesNotFollowTransactions()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key3'"));
        auto otherConn = connect();
        auto other = query(otherConn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key3'"));
        q->Open();
        other->Open();
        m_conn->StartTransaction();
        q->Edit();
        m_conn->Rollback();
        // Edit took the lock inside a transaction, and the rollback left it held.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, other->Edit()); // the rollback did not drop it
        q->Cancel();
        // other edits on its own connection while m_conn is in a transaction; its Cancel releases
        // the lock, so the later q->Edit succeeds.
        m_conn->StartTransaction();
        other->Edit(); // nor does a later rollback leak it
        other->Cancel();
        m_conn->Rollback();
        q->Edit();
        // Closing a data set during an edit releases its lock, so other can edit afterwards.
        q->Close(); // closing during an edit drops the lock
        other->Edit();
        other->Cancel();
    }

    void insertsAndKeylessRowsTakeNoLock()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM NoKey"));
        // Key fields set by hand let the keyless table be edited and posted without taking a lock.
        q->SetKeyFields({QStringLiteral("Code")});
        q->Open();
        q->Edit();
        QVERIFY(q->LockTableName().isEmpty());
        q->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("y"));
        q->Post();
        auto keyed = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest"));
        keyed->Open();
        // An insert takes no lock either, and its Cancel leaves the three rows.
        keyed->Insert();
        QVERIFY(keyed->LockTableName().isEmpty());
        keyed->Cancel();
        QCOMPARE(keyed->RecordCount(), 3);
    }

    void editRereadsTheRow()
    {
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key1'"));
        q->Open();
        m_conn->ExecSQL(QStringLiteral("UPDATE LockTest SET Amount = 77 WHERE UniqueKey = 'key1'"));
        // Edit reads the row again, so an update made after Open shows as 77.
        q->Edit();
        QCOMPARE(q->FieldByName(QStringLiteral("Amount")).AsInteger(), 77);
        q->Cancel();
        m_conn->ExecSQL(QStringLiteral("DELETE FROM LockTest WHERE UniqueKey = 'key1'"));
        // When the row is gone, Edit throws and leaves no lock behind.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->Edit());
        QVERIFY(q->LockTableName().isEmpty());
    }

    void anotherProcessHoldsAndReleases()
    {
        // The helper prints LOCKED once it holds key1's lock.
        Helper helper = startHelper(QStringLiteral("key1"));
        QCOMPARE(helper.firstLine, QStringLiteral("LOCKED"));
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key1'"));
        q->Open();
        try {
            q->Edit();
            QFAIL("the lock of another process was not seen");
        } catch (const ECvDBLockError& refused) {
            // The refusal names the other process's program, "lock-helper".
            QVERIFY2(refused.Message().contains(QStringLiteral("     Program Name: lock-helper")),
                     qPrintable(refused.Message()));
        }
        // "post" makes the helper post and reply POSTED, which frees the lock for this data set;
        // "exit" then ends the helper within 30 s.
        helper.process->write("post\n");
        QVERIFY(helper.process->waitForReadyRead(30000));
        QCOMPARE(QString::fromUtf8(helper.process->readLine()).trimmed(), QStringLiteral("POSTED"));
        q->Edit();
        q->Cancel();
        helper.process->write("exit\n");
        QVERIFY(helper.process->waitForFinished(30000));
    }

    // A holder killed with SIGKILL has no chance to release its lock, so the lock must go away
    // with its session.
    void killedHolderFreesItsLock()
    {
        Helper helper = startHelper(QStringLiteral("key2"));
        QCOMPARE(helper.firstLine, QStringLiteral("LOCKED"));
        auto q = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = 'key2'"));
        q->Open();
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, q->Edit());
        ::kill(static_cast<pid_t>(helper.process->processId()), SIGKILL);
        QVERIFY(helper.process->waitForFinished(30000));
        // PostgreSQL notices the dead session's socket at once; give the server a moment to end it.
        for (int attempt = 0; attempt < 300; ++attempt) {
            try {
                q->Edit();
                break;
            } catch (const ECvDBLockError&) {
                QTest::qWait(100);
            }
        }
        QCOMPARE(q->State(), TDataSetState::dsEdit);
        q->Cancel();
    }

    void masterDetail()
    {
        auto master = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest ORDER BY UniqueKey"),
                            QStringLiteral("qryMaster"));
        auto detail = query(m_conn.get(), QStringLiteral("SELECT Amount FROM LockTest WHERE UniqueKey = :UniqueKey"),
                            QStringLiteral("qryDetail"));
        // The detail's :UniqueKey parameter is filled from the master's UniqueKey field, so the
        // detail follows the master's current row.
        detail->SetMasterSource(master.get(), QStringLiteral("UniqueKey"));
        master->Open();
        QCOMPARE(detail->Field(0)->AsInteger(), 10);
        master->Next();
        QCOMPARE(detail->Field(0)->AsInteger(), 20);
        // Closing and reopening the master leaves the detail open again.
        master->Close();
        master->Open();
        QVERIFY(detail->Active());
    }

    void masterLeavesItsRowOnlyAfterTheDetailSaved()
    {
        auto master = query(m_conn.get(), QStringLiteral("SELECT UniqueKey FROM LockTest ORDER BY UniqueKey"),
                            QStringLiteral("qryMaster"));
        // The master is read-only, so any post in this test comes from the detail.
        master->SetReadOnly(true);
        auto detail = query(m_conn.get(), QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = :UniqueKey"),
                            QStringLiteral("qryDetail"));
        detail->SetMasterSource(master.get(), QStringLiteral("UniqueKey"));
        master->Open();
        detail->Edit();
        detail->FieldByName(QStringLiteral("Amount")).SetValue(11);
        detail->BeforePost = [](TCvDataSet*) { throw EDatabaseError(QStringLiteral("refused")); };
        // Moving the master first posts the detail's edit. When BeforePost refuses, the exception
        // comes out of Next, the master stays on row 1 and the detail keeps its edit.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, master->Next());
        QCOMPARE(master->RecNo(), 1);
        QCOMPARE(detail->State(), TDataSetState::dsEdit);
        detail->BeforePost = nullptr;
        // Without the handler, the move posts the detail, so key1's amount becomes 11.
        master->Next();
        QCOMPARE(scalar(QStringLiteral("SELECT Amount FROM LockTest WHERE UniqueKey = 'key1'")).toInt(), 11);
    }

    void storedProcedureByName()
    {
        // Registers the routine for the length of the test.
        TCvStoredRoutinesGuard guard;
        TCvMSStoredProc proc;
        proc.SetConnection(m_conn.get());
        // The name carries ";1" and the parameter carries "@", yet the routine registered as
        // cvsp_TestEcho receives "Value", and "Value" and "RETURN_VALUE" read back without the
        // prefix.
        proc.SetStoredProcName(QStringLiteral("cvsp_TestEcho;1"));
        proc.ParamByName(QStringLiteral("@Value")).Value = QStringLiteral("O'NEIL");
        proc.ExecProc();
        QCOMPARE(proc.ParamByName(QStringLiteral("Value")).AsString(), QStringLiteral("O'NEIL!"));
        QCOMPARE(proc.ParamByName(QStringLiteral("RETURN_VALUE")).AsInteger(), 7);
    }

private:
    // Registers an in-process cvsp_TestEcho that appends '!' to the Value parameter and returns 7,
    // which storedProcedureByName reads back as RETURN_VALUE.
    struct TCvStoredRoutinesGuard
    {
        TCvStoredRoutinesGuard()
        {
            TCvStoredRoutines::Register(QStringLiteral("cvsp_TestEcho"), [](QSqlDatabase&, QVariantMap& params) {
                params[QStringLiteral("Value")] =
                    QString(params.value(QStringLiteral("Value")).toString() + QLatin1Char('!'));
                return QVariant(7);
            });
        }
    };
};

PR_TEST_GUILESS_MAIN(TestDataSets)
#include "tst_db_datasets.moc"
