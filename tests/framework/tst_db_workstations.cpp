/*
 * Checks how the program's connections, datasets and row locks behave when several workstations
 * share one database. Helper processes started from PR_LOCK_HELPER stand for the other
 * workstations and answer one line per command, while this process works through m_conn. init
 * gives each slot a new TTestDatabase, and layOut adds the LockTest and LockChild tables with rows
 * key1 to key3. committed reads saved data through another workstation's connection, admin runs
 * one statement over a bare Qt connection, and the PostgreSQL helpers find and end server sessions
 * by process id. Slots skip on the back end whose behaviour they cannot show.
 */
#include "CapturedErrorReports.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvRunHandler.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestAccount.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <csignal>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Several workstations on one database: sessions and lock sessions lost on the server, saves that
// never write over unseen work, transactions and locks, other accounts and roles, a server that
// stops answering, and the number of server sessions one program holds.
class TestWorkstations : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;

    static bool postgres() { return TTestDatabase::Backend() == TCvProvider::PostgreSQL; }

    // Another workstation's string reaches sessions of its own even inside this process.
    QString connectionString(bool otherWorkstation = false, const QString& extra = QString()) const
    {
        QString text = m_db->ConnectionString(QStringLiteral("PERMITS"));
        if (otherWorkstation)
            text += QStringLiteral(";Workstation=other");
        // The extra text is appended last, so a caller can add settings such as a command time-out
        // to either kind of string.
        return text + extra;
    }

    std::unique_ptr<TCvSQLDatabase> connect(bool otherWorkstation = false, const QString& extra = QString())
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(connectionString(otherWorkstation, extra));
        conn->Connect();
        return conn;
    }

    std::unique_ptr<TCvMSQuery> row(TCvSQLDatabase* conn, const QString& key)
    {
        auto q = std::make_unique<TCvMSQuery>();
        q->setObjectName(QStringLiteral("qryRow"));
        q->SetConnection(conn);
        q->SetSQLText(QStringLiteral("SELECT * FROM LockTest WHERE UniqueKey = :Key"));
        // The key is bound as a parameter, not spliced into the SQL text.
        q->ParamByName(QStringLiteral("Key")).Value = key;
        q->Open();
        return q;
    }

    // What another workstation sees committed.
    QVariant committed(const QString& sql)
    {
        // A connection of its own for each call, closed when the function returns, so it sees only
        // what other sessions have committed.
        auto other = connect(true);
        return QueryScalar(other.get(), sql);
    }

    // The server, as its administrator sees it.
    QVariant admin(const QString& sql)
    {
        // The scoped connection lives for this one statement only.
        TCvScopedConnection connection(connectionString());
        QSqlQuery query(connection.db());
        // A failing statement gives an invalid QVariant and a warning instead of stopping the
        // slot; a statement that returns no row gives the same.
        if (!query.exec(sql)) {
            qWarning() << query.lastError().text();
            return QVariant();
        }
        return query.next() ? query.value(0) : QVariant();
    }

    int backendPid(TCvSQLDatabase* conn)
    {
        // The server process id of conn's main session, the one its statements run on.
        return QueryScalar(conn, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    }
    int lockSessionPid()
    {
        // The lock session is found by its application name; with no such session the invalid
        // QVariant converts to 0.
        return admin(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
                                    "application_name = 'Permits locks'"))
            .toInt();
    }
    void terminate(int pid)
    {
        QVERIFY(pid > 0);
        // The second argument makes the server wait up to 5000 ms for the session to end, so the
        // next step does not race the termination.
        admin(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
    }

    // Another workstation in a process of its own (see lock-helper.cpp).
    class Workstation
    {
    public:
        // The helper gets the connection string, the table and the key; with browse it answers
        // OPEN instead of LOCKED or REFUSED, so it opens the row without holding its lock.
        Workstation(const QString& connectionString, const QString& key, bool browse = false,
                    const QStringList& runAs = {})
        {
            QStringList args{connectionString, QStringLiteral("LockTest"), key};
            if (browse)
                args.append(QStringLiteral("browse"));
            if (runAs.isEmpty()) {
                m_process.start(QStringLiteral(PR_LOCK_HELPER), args);
            } else {
                // runAs is a command prefix: its first item is the program to start and the rest
                // its arguments, followed by the helper and the helper's own arguments, so the
                // helper runs under another account.
                m_process.start(runAs.first(), runAs.mid(1) + QStringList{QStringLiteral(PR_LOCK_HELPER)} + args);
            }
            // Reading the first line here waits until the helper has opened the row, so every
            // caller starts from a settled state.
            First = Read();
        }
        ~Workstation()
        {
            // A helper still running is asked to exit so that it releases what it holds; if it is
            // still running after 10 seconds it is killed.
            if (m_process.state() != QProcess::NotRunning) {
                m_process.write("exit\n");
                if (!m_process.waitForFinished(10000))
                    m_process.kill();
            }
        }
        QString Read(int milliseconds = 30000)
        {
            // A line already buffered is returned without waiting. On a time-out the text begins
            // with (no answer) and carries the helper's standard error, so a failed comparison
            // shows the reason.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(milliseconds))
                return QStringLiteral("(no answer) ") + QString::fromUtf8(m_process.readAllStandardError());
            return QString::fromUtf8(m_process.readLine()).trimmed();
        }
        // Ends as a crash would: nothing released.
        void Kill()
        {
            m_process.kill();
            m_process.waitForFinished();
        }
        void Send(const QString& command)
        {
            m_process.write(command.toUtf8() + '\n');
            m_process.waitForBytesWritten(); // now, so that several workstations work at once
        }
        QString Do(const QString& command)
        {
            Send(command);
            return Read();
        }
        // The helper's first answer, such as LOCKED, OPEN or a line beginning with REFUSED.
        QString First;

    private:
        QProcess m_process;
    };

    std::unique_ptr<Workstation> workstation(const QString& key, bool browse = false)
    {
        return std::make_unique<Workstation>(connectionString(), key, browse);
    }

    void layOut()
    {
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = connect();
        const TCvSqlDialect dialect(TTestDatabase::Backend());
        // LockChild's reference to LockTest is checked only when a transaction commits, or when a
        // statement outside one ends, so a bad Parent fails there rather than at the insert.
        m_conn->ExecSQL(dialect.ExpandTypes(
            QStringLiteral("CREATE TABLE LockTest (UniqueKey %KEY% NOT NULL PRIMARY KEY, Name %TEXT%, Amount %INT%)")));
        m_conn->ExecSQL(dialect.ExpandTypes(
            QStringLiteral("CREATE TABLE LockChild (UniqueKey %KEY% NOT NULL PRIMARY KEY, Parent %KEY% REFERENCES "
                           "LockTest (UniqueKey) DEFERRABLE INITIALLY DEFERRED)")));
        // Rows key1 to key3 get Name 1 to Name 3 and Amount 10, 20 and 30;
        // programsEditingOneRowInTurn counts up from key1's 10.
        for (int i = 1; i <= 3; ++i)
            m_conn->ExecSQL(QStringLiteral("INSERT INTO LockTest (UniqueKey, Name, Amount) VALUES (?, ?, ?)"),
                            {QStringLiteral("key%1").arg(i), QStringLiteral("Name %1").arg(i), i * 10});
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        layOut();
    }

    void cleanup()
    {
        m_conn.reset();
        m_db.reset();
    }

    // ---- A save never writes over work it has not seen ----

    void lostMainSessionKeepsTheLock()
    {
        if (!postgres())
            QSKIP("SQLite has no server session to lose");
        auto clerk = row(m_conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("first clerk"));
        // The main session is ended while the edit is open, and the row's lock is held by the
        // separate lock session.
        terminate(backendPid(m_conn.get()));
        // The next read connects again on its own; the lock session is untouched by it.
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM LockTest")).toInt(), 3);
        auto other = workstation(QStringLiteral("key1"));
        // The other workstation is refused, so the lock outlived the main session.
        QVERIFY2(other->First.startsWith(QLatin1String("REFUSED")), qPrintable(other->First));
        // The save goes through on the new main session and keeps the typed value.
        clerk->Post();
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("first clerk"));
    }

    void lostMainSessionDuringSaveSaysSo()
    {
        if (!postgres())
            QSKIP("SQLite has no server session to lose");
        auto clerk = row(m_conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("first clerk"));
        terminate(backendPid(m_conn.get()));
        try {
            // The save meets the ended session and must throw ECvConnectionLost saying the changes
            // were not saved; any other exception fails the slot with its class and message.
            clerk->Post();
            QFAIL("a save on a lost session reported success");
        } catch (const ECvConnectionLost& lost) {
            QVERIFY2(lost.Message().contains(QStringLiteral("was not saved")), qPrintable(lost.Message()));
        } catch (const Exception& other) {
            QFAIL(qPrintable(other.ClassName() + QStringLiteral(": ") + other.Message()));
        }
        // The dataset stays in edit with the typed value, so the user can save again.
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        QCOMPARE(clerk->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("first clerk"));
        clerk->Post(); // connected again, once, with the lock still held
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("first clerk"));
        // The admin connection's own session is left out by pid, so only the program's sessions
        // are counted.
        QCOMPARE(admin(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND application_name LIKE 'Permits%' AND pid <> pg_backend_pid()"))
                     .toInt(),
                 2); // no session left behind
    }

    void lostLockSessionCannotSaveOverAnother_data()
    {
        QTest::addColumn<bool>("otherStillEditing");
        QTest::newRow("the other clerk still edits") << true;
        QTest::newRow("the other clerk saved and left") << false;
    }
    void lostLockSessionCannotSaveOverAnother()
    {
        if (!postgres())
            QSKIP("SQLite's locks go only with their process");
        QFETCH(bool, otherStillEditing);
        auto clerk = row(m_conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("first clerk"));
        // Ending the lock session frees the row on the server while the clerk still edits, so the
        // other workstation gets the lock and saves.
        terminate(lockSessionPid());
        auto other = workstation(QStringLiteral("key1"));
        QCOMPARE(other->First, QStringLiteral("LOCKED"));
        QCOMPARE(other->Do(QStringLiteral("set Name second clerk")), QStringLiteral("SET"));
        QCOMPARE(other->Do(QStringLiteral("post")), QStringLiteral("POSTED"));
        if (otherStillEditing)
            QCOMPARE(other->Do(QStringLiteral("edit")), QStringLiteral("LOCKED"));
        else
            other.reset();
        // Whether the other still holds the row or has gone, the clerk's save is refused once its
        // lock session was lost, because the row may have changed unseen.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, clerk->Post());
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        QCOMPARE(clerk->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("first clerk"));
        // The other clerk's value stays on the server.
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("second clerk"));
    }

    void lostLockSessionIsTakenBackWhileEditing()
    {
        if (!postgres())
            QSKIP("SQLite's locks go only with their process");
        auto clerk = row(m_conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        terminate(lockSessionPid());
        // Waits up to 20 seconds for a new lock session to appear; lockSessionPid gives 0 until
        // then.
        QTRY_VERIFY_WITH_TIMEOUT(lockSessionPid() > 0, 20000); // the next beat connects again
        auto other = workstation(QStringLiteral("key1"));
        // A refusal shows the lock itself was taken again, not merely a session reopened.
        QVERIFY2(other->First.startsWith(QLatin1String("REFUSED")), qPrintable(other->First));
        clerk->Post();
    }

    void saveChecksTheValuesItBeganWith()
    {
        // A writer that takes no lock changes the row under an edit.
        auto clerk = row(m_conn.get(), QStringLiteral("key2"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("clerk"));
        clerk->FieldByName(QStringLiteral("Amount")).SetValue(21);
        auto other = connect(true);
        other->ExecSQL(QStringLiteral("UPDATE LockTest SET Name = 'elsewhere' WHERE UniqueKey = 'key2'"));
        try {
            clerk->Post();
            QFAIL("the save wrote over a change it had not seen");
        } catch (const ECvDBLockError& refused) {
            QCOMPARE(refused.Message(), TCvDataSet::ChangedElsewhereMessage());
        }
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        QCOMPARE(clerk->FieldByName(QStringLiteral("Amount")).AsInteger(), 21);
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key2'")).toString(),
                 QStringLiteral("elsewhere"));
        // A change of another column is no conflict: only the changed columns are written.
        clerk->Cancel();
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Amount")).SetValue(22);
        other->ExecSQL(QStringLiteral("UPDATE LockTest SET Name = 'again' WHERE UniqueKey = 'key2'"));
        // Name went from Name 2 to elsewhere to again on the server, while the clerk changed only
        // Amount; Amount on the server is still 20, the value the edit began with, so the save
        // writes 22 and leaves again untouched.
        clerk->Post();
        QCOMPARE(
            committed(QStringLiteral("SELECT Name || '/' || Amount FROM LockTest WHERE UniqueKey = 'key2'")).toString(),
            QStringLiteral("again/22"));
    }

    void failedDeleteKeepsTheEditAndItsLock()
    {
        auto clerk = row(m_conn.get(), QStringLiteral("key1"));
        // A child row pointing at key1 makes deleting key1 fail the reference check.
        m_conn->ExecSQL(QStringLiteral("INSERT INTO LockChild (UniqueKey, Parent) VALUES ('c1', 'key1')"));
        clerk->Edit();
        // Outside a transaction the deferred check runs when the delete statement ends, so Delete
        // throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, clerk->Delete());
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        // The lock is still held after the failure, so the other workstation is refused.
        auto other = workstation(QStringLiteral("key1"));
        QVERIFY2(other->First.startsWith(QLatin1String("REFUSED")), qPrintable(other->First));
        clerk->Cancel();
        // Only the Cancel frees the row for the next workstation.
        QCOMPARE(workstation(QStringLiteral("key1"))->First, QStringLiteral("LOCKED"));
    }

    // ---- Transactions ----

    void failedCommitRollsBack()
    {
        m_conn->StartTransaction();
        // The deferred reference lets this insert pass; the missing parent 'nobody' is found only
        // at Commit.
        m_conn->ExecSQL(QStringLiteral("INSERT INTO LockChild (UniqueKey, Parent) VALUES ('c1', 'nobody')"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_conn->Commit());
        // The failed commit leaves no transaction open, so the next insert commits on its own.
        QVERIFY(!m_conn->InTransaction());
        m_conn->ExecSQL(QStringLiteral("INSERT INTO LockChild (UniqueKey, Parent) VALUES ('c2', 'key1')"));
        QCOMPARE(committed(QStringLiteral("SELECT COUNT(*) FROM LockChild")).toInt(), 1); // c2 alone, saved
        // Another workstation can still lock and change key2, so nothing of the failed transaction
        // holds on.
        QCOMPARE(workstation(QStringLiteral("key2"))->Do(QStringLiteral("set Name x")), QStringLiteral("SET"));
    }

    void nestedTransactionIsASavepoint_data()
    {
        QTest::addColumn<bool>("commitInner");
        QTest::addColumn<bool>("commitOuter");
        QTest::addColumn<int>("rows");
        // 0 because the outer rollback undoes the inner part though it was committed; 1 for the
        // outer row alone; 2 for both.
        QTest::newRow("inner commit, outer rollback") << true << false << 0;
        QTest::newRow("inner rollback, outer commit") << false << true << 1;
        QTest::newRow("both commit") << true << true << 2;
    }
    void nestedTransactionIsASavepoint()
    {
        QFETCH(bool, commitInner);
        QFETCH(bool, commitOuter);
        QFETCH(int, rows);
        const auto insert = [this](const QString& key) {
            m_conn->ExecSQL(QStringLiteral("INSERT INTO LockChild (UniqueKey, Parent) VALUES (?, 'key1')"), {key});
        };
        m_conn->StartTransaction();
        insert(QStringLiteral("outer"));
        // The second StartTransaction nests inside the first, and the Commit or Rollback that
        // follows ends only the inner part.
        m_conn->StartTransaction();
        insert(QStringLiteral("inner"));
        commitInner ? m_conn->Commit() : m_conn->Rollback();
        QVERIFY(m_conn->InTransaction());
        // Other workstations see no rows yet, whichever way the inner part ended.
        QCOMPARE(committed(QStringLiteral("SELECT COUNT(*) FROM LockChild")).toInt(), 0);
        commitOuter ? m_conn->Commit() : m_conn->Rollback();
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(committed(QStringLiteral("SELECT COUNT(*) FROM LockChild")).toInt(), rows);
    }

    void locksOfATransactionGoWhenItEnds_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("commit") << true;
        QTest::newRow("rollback") << false;
    }
    void locksOfATransactionGoWhenItEnds()
    {
        QFETCH(bool, commit);
        auto clerk = row(m_conn.get(), QStringLiteral("key3"));
        m_conn->StartTransaction();
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("in a transaction"));
        // The post runs inside the open transaction, so the row's lock stays held until the
        // transaction ends.
        clerk->Post();
        // Until the commit, another clerk would read the old values and save over these.
        auto other = workstation(QStringLiteral("key3"), true);
        // The browsing helper opened without the lock, so its later edit tries to take it.
        QCOMPARE(other->First, QStringLiteral("OPEN"));
        QVERIFY(other->Do(QStringLiteral("edit")).startsWith(QLatin1String("ERROR The requested lock")));
        clerk->Edit(); // this connection's own lock, taken again within the transaction
        clerk->Cancel();
        commit ? m_conn->Commit() : m_conn->Rollback();
        // Commit and rollback alike release the lock to the other workstation.
        QCOMPARE(other->Do(QStringLiteral("edit")), QStringLiteral("LOCKED"));
        // On rollback the row is back to Name 3 from layOut.
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key3'")).toString(),
                 commit ? QStringLiteral("in a transaction") : QStringLiteral("Name 3"));
    }

    void deleteFromTablesHoldsItsLocksUntilCommit()
    {
        // Another workstation waits for the rows while the delete runs, then finds them gone.
        m_conn->StartTransaction();
        DeleteFromTables(m_conn.get(), {QStringLiteral("LockTest")}, QStringLiteral("UniqueKey = 'key2'"));
        auto other = workstation(QStringLiteral("key2"), true);
        // While the transaction is open the helper's edit fails on the lock.
        QVERIFY(other->Do(QStringLiteral("edit")).startsWith(QLatin1String("ERROR The requested lock")));
        m_conn->Commit();
        // After the commit the row is gone, and the helper reports the deletion instead of
        // editing.
        QVERIFY(other->Do(QStringLiteral("edit")).startsWith(QLatin1String("ERROR The record was deleted")));
    }

    // ---- Time-outs ----

    void lockTimeoutApplies()
    {
        // hold makes the helper keep its hold on key1 until it is told release.
        auto holder = workstation(QStringLiteral("key1"), true);
        QCOMPARE(holder->Do(QStringLiteral("hold")), QStringLiteral("HOLDING"));
        auto clerk = connect(true);
        // 300 ms is the lock time-out whose effect is measured.
        clerk->SetDefaultLockTimeout(300);
        QElapsedTimer timer;
        timer.start();
        try {
            clerk->ExecSQL(QStringLiteral("UPDATE LockTest SET Amount = 1 WHERE UniqueKey = 'key1'"));
            QFAIL("the lock time-out was not applied");
        } catch (const ECvDBLockError& busy) {
            QVERIFY2(busy.Message().contains(QStringLiteral("busy")), qPrintable(busy.Message()));
        }
        // A tenth of the 30 s a statement waits without the time-out, ten times the 300 ms it gives.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(holder->Do(QStringLiteral("release")), QStringLiteral("RELEASED"));
        // After the release the same update goes through, so the earlier failure came from the
        // hold alone.
        clerk->ExecSQL(QStringLiteral("UPDATE LockTest SET Amount = 1 WHERE UniqueKey = 'key1'"));
    }

    void busyDatabaseKeepsTheEdit()
    {
        if (postgres())
            QSKIP("PostgreSQL writers wait for rows, not for the database");
        auto holder = workstation(QStringLiteral("key1"), true);
        QCOMPARE(holder->Do(QStringLiteral("hold")), QStringLiteral("HOLDING"));
        m_conn->SetDefaultLockTimeout(300);
        // The clerk edits key2, not the held key1: on SQLite the hold keeps the whole database
        // busy, so this save is refused too.
        auto clerk = row(m_conn.get(), QStringLiteral("key2"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("clerk"));
        try {
            clerk->Post();
            QFAIL("a busy database reported a save");
        } catch (const ECvDBLockError& busy) {
            QVERIFY2(busy.Message().contains(QStringLiteral("busy")), qPrintable(busy.Message()));
        }
        // The busy save leaves the edit open with its value for a retry.
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        QCOMPARE(holder->Do(QStringLiteral("release")), QStringLiteral("RELEASED"));
        clerk->Post();
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key2'")).toString(),
                 QStringLiteral("clerk"));
    }

    // A save that meets another session's hold on its row (a deadlock, the lock time-out, the
    // statement time-out; SQLite's busy file) is a plain message saying the changes are kept, and
    // they are: the edit and its values stay, and the save goes through once the row is free.
    void saveMeetingAnotherSessionKeepsTheEdit_data()
    {
        QTest::addColumn<bool>("postgresOnly");
        QTest::addColumn<QString>("extra");     // of the clerk's connection string
        QTest::addColumn<QString>("meanwhile"); // the holder's next statement, sent before the save
        QTest::addColumn<QString>("named");     // what the message also says
        // Empty strings mean a plain connection, no statement from the holder, and nothing beyond
        // the kept-changes text that the message must name.
        QTest::newRow("lock time-out") << false << ""
                                       << ""
                                       << "";
        QTest::newRow("deadlock") << true << ""
                                  << "later 300 LOCK TABLE LockTest IN SHARE MODE"
                                  << "is held by the database login";
        // Command Timeout=2 on the clerk's connection string gives the statement time-out.
        QTest::newRow("statement time-out") << true << ";Command Timeout=2"
                                            << ""
                                            << "is held by the database login";
    }
    void saveMeetingAnotherSessionKeepsTheEdit()
    {
        QFETCH(bool, postgresOnly);
        QFETCH(QString, extra);
        QFETCH(QString, meanwhile);
        QFETCH(QString, named);
        if (postgresOnly && !postgres())
            QSKIP("PostgreSQL's own");
        // TScriptedPrompts collects the messages the program would show, and TCapturedErrorReports
        // any error-report dialogs.
        TScriptedPrompts prompts;
        TCapturedErrorReports reports;
        auto holder = workstation(QStringLiteral("key1"), true);
        QCOMPARE(holder->Do(QStringLiteral("hold")), QStringLiteral("HOLDING"));
        auto conn = connect(true, extra);
        // Only the lock time-out row sets the 300 ms lock time-out; the other rows end by deadlock
        // detection or by the command time-out.
        if (extra.isEmpty() && meanwhile.isEmpty())
            conn->SetDefaultLockTimeout(300);
        auto clerk = row(conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("typed"));
        // The holder's statement is sent without waiting for its answer, so it runs while the
        // clerk's save waits; its DONE is read only after the save has failed.
        if (!meanwhile.isEmpty())
            holder->Send(meanwhile);
        // A false result with one prompt and no report dialog shows the failure went out as a
        // plain message, not as an error report.
        QVERIFY(!RunHandler([&] { clerk->Post(); }));
        QCOMPARE(prompts.messages.size(), 1);
        const QString message = prompts.Texts().value(0);
        QVERIFY2(message.startsWith(TCvServerMessages::ChangesKeptOnScreen()), qPrintable(message));
        // For the deadlock and statement time-out rows the message also names who holds the row;
        // the lock time-out row's empty text is always contained.
        QVERIFY2(message.contains(named), qPrintable(message));
        QVERIFY(reports.dialogs.isEmpty());
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        QCOMPARE(clerk->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("typed"));
        if (!meanwhile.isEmpty())
            QCOMPARE(holder->Read(), QStringLiteral("DONE"));
        QCOMPARE(holder->Do(QStringLiteral("release")), QStringLiteral("RELEASED"));
        // Once the row is released, the kept edit saves with its typed value.
        clerk->Post();
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("typed"));
    }

    void stalledServerGivesAClearMessage()
    {
        if (!postgres())
            QSKIP("SQLite has no server to stall");
        // A three-second command time-out on this connection alone.
        auto conn = connect(true, QStringLiteral(";Command Timeout=3"));
        auto clerk = row(conn.get(), QStringLiteral("key1"));
        clerk->Edit();
        clerk->FieldByName(QStringLiteral("Name")).SetValue(QStringLiteral("clerk"));
        const int main = backendPid(conn.get());
        const int locks = lockSessionPid(); // this connection's, the only one that locked
        // The signals below reach the server's processes only when the server runs on this machine
        // and this process may signal them.
        QVERIFY(main > 0 && locks > 0);
        ::kill(main, SIGSTOP);
        ::kill(locks, SIGSTOP);
        // If a check fails before the explicit resume, the guard still restarts the stopped server
        // processes.
        auto resume = qScopeGuard([&] {
            ::kill(main, SIGCONT);
            ::kill(locks, SIGCONT);
        });
        QElapsedTimer timer;
        timer.start();
        QString message;
        try {
            clerk->Post();
        } catch (const ECvConnectionLost& lost) {
            message = lost.Message();
        }
        // The time is taken before resuming, so it measures only how long Post took to give up.
        const qint64 elapsed = timer.elapsed();
        // The processes are resumed at once, before the checks, so the server answers again for
        // the reconnect at the end.
        resume.dismiss();
        ::kill(main, SIGCONT);
        ::kill(locks, SIGCONT);
        QVERIFY2(message.contains(QStringLiteral("did not answer within 3 seconds")), qPrintable(message));
        // A Post stuck waiting on the stopped server would pass this 15-second bound, while the
        // 3-second time-out stays well within it.
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
        QCOMPARE(clerk->State(), TDataSetState::dsEdit);
        // The program goes on: the next statements connect again.
        QCOMPARE(QueryScalar(conn.get(), QStringLiteral("SELECT COUNT(*) FROM LockTest")).toInt(), 3);
    }

    // ---- Other accounts and roles ----

    void secondDatabaseRoleLocksEditsAndSaves()
    {
        if (!postgres())
            QSKIP("database roles are PostgreSQL's");
        // The process id in the role's name keeps parallel runs from sharing a role, and the first
        // drop clears one of the same name left behind.
        const QString role = QStringLiteral("prt_clerk_%1").arg(QCoreApplication::applicationPid());
        admin(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        admin(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN"));
        // A clerk's login, as the README has the administrator make it; the test's own table is
        // opened to the clerks as setup opens the suite's.
        const QString clerks = m_db->ClerksRole();
        admin(QStringLiteral("GRANT ") + clerks + QStringLiteral(" TO ") + role);
        admin(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON LockTest TO ") + clerks);
        // Runs at the end or on a failed check. It closes m_conn, ends every session of the role,
        // removes what the role owns, and then drops the role.
        const auto dropRole = qScopeGuard([&] {
            m_conn.reset();
            admin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '") + role +
                  QLatin1Char('\''));
            admin(QStringLiteral("DROP OWNED BY ") + role);
            admin(QStringLiteral("DROP ROLE IF EXISTS ") + role);
        });
        QString asRole = connectionString();
        // Only the User ID part of the connection string is replaced; the rest of the string is
        // kept.
        asRole.replace(QRegularExpression(QStringLiteral("User ID=[^;]*")), QStringLiteral("User ID=") + role);
        // The role is the first to lock on this installation.
        Workstation second(asRole, QStringLiteral("key1"));
        // The new role locks key1 and saves through its own helper.
        QCOMPARE(second.First, QStringLiteral("LOCKED"));
        QCOMPARE(second.Do(QStringLiteral("set Name second role")), QStringLiteral("SET"));
        QCOMPARE(second.Do(QStringLiteral("post")), QStringLiteral("POSTED"));
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key1'")).toString(),
                 QStringLiteral("second role"));
        auto first = row(m_conn.get(), QStringLiteral("key2"));
        first->Edit();
        // The role's helper takes key1 again while m_conn holds key2, so the two logins' locks on
        // different rows do not block each other.
        QVERIFY(second.Do(QStringLiteral("edit")) == QStringLiteral("LOCKED"));
    }

    void secondAccountLocksEditsAndSaves()
    {
        if (postgres())
            QSKIP("operating-system accounts share SQLite's files");
        PR_REQUIRE_ROOT("creating a second operating-system account needs root");
        const TTestAccount account(QStringLiteral("clerk"));
        QVERIFY(account.Made());
        // An installation laid out by this account for its group, as an administrator would.
        m_conn.reset();
        // m_conn was closed before m_db is replaced, as it pointed at the old database.
        m_db = std::make_unique<TTestDatabase>();
        // The folder is then opened with mode 0755 so the other account can enter and read it.
        const QByteArray folder = QFile::encodeName(m_db->Folder());
        ::chmod(folder.constData(), 0755);
        const QString data = QDir(m_db->Folder()).filePath(QStringLiteral("Data"));
        QDir().mkpath(data);
        // uid_t(-1) leaves the owner unchanged; only the group becomes the account's.
        QCOMPARE(::chown(QFile::encodeName(data).constData(), uid_t(-1), account.Gid()), 0);
        // layOut builds the suite and tables again in the new folder.
        layOut();
        auto first = row(m_conn.get(), QStringLiteral("key2"));
        first->Edit(); // a lock file of the first account exists in the folder
        first->Post();
        // The helper runs under the clerk account through its RunAs prefix.
        Workstation second(connectionString(), QStringLiteral("key2"), false, account.RunAs());
        QCOMPARE(second.First, QStringLiteral("LOCKED"));
        QCOMPARE(second.Do(QStringLiteral("set Name second account")), QStringLiteral("SET"));
        QCOMPARE(second.Do(QStringLiteral("post")), QStringLiteral("POSTED"));
        QCOMPARE(committed(QStringLiteral("SELECT Name FROM LockTest WHERE UniqueKey = 'key2'")).toString(),
                 QStringLiteral("second account"));
        QCOMPARE(second.Do(QStringLiteral("edit")), QStringLiteral("LOCKED"));
        // While the second account holds key2, this account's edit of it is refused.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, first->Edit());
        QCOMPARE(second.Do(QStringLiteral("cancel")), QStringLiteral("CANCELLED"));

        // The member can neither put a false holder in another's lock file nor move the lock
        // folder away for one of their own.
        first->Edit();
        // first holds key2 again, so the single lock file in the folder is this account's.
        const QString locks = QDir(data).filePath(QStringLiteral("locks"));
        const QStringList lockFiles = QDir(locks).entryList(QDir::Files);
        QCOMPARE(lockFiles.size(), 1);
        // account.Run returns the shell command's status; non-zero means the clerk could not write
        // over the lock file.
        QVERIFY(account.Run(QStringLiteral("echo false > '%1'").arg(QDir(locks).filePath(lockFiles.first()))) != 0);
        // Renaming the lock folder fails in the same way.
        QVERIFY(account.Run(QStringLiteral("mv '%1' '%1.away'").arg(locks)) != 0);
        // The clerk's helper is still refused, so the real holder's lock stands.
        QVERIFY(second.Do(QStringLiteral("edit")).contains(QLatin1String("The record is already being edited.")));
        first->Cancel();

        // A holder of another account that died leaves a file the member can neither write nor
        // remove; the member takes the lock through it all the same.
        Workstation crashed(connectionString(), QStringLiteral("key3"));
        QCOMPARE(crashed.First, QStringLiteral("LOCKED"));
        // Killed without exit, the helper leaves its lock file behind.
        crashed.Kill();
        // One file: first's Cancel removed its own, so only the killed helper's remains.
        QCOMPARE(QDir(locks).entryList(QDir::Files).size(), 1);
        Workstation member(connectionString(), QStringLiteral("key3"), false, account.RunAs());
        // The clerk account takes key3 although the file left there is not its own.
        QCOMPARE(member.First, QStringLiteral("LOCKED"));
        // With the clerk holding key3, this account is refused.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, row(m_conn.get(), QStringLiteral("key3"))->Edit());
        QCOMPARE(member.Do(QStringLiteral("set Name taken over")), QStringLiteral("SET"));
        QCOMPARE(member.Do(QStringLiteral("post")), QStringLiteral("POSTED"));
    }

    // Programs taking one row's lock in turn: a lock file its holder removes while another program
    // opens it is a released lock, never a planted file.
    void programsEditingOneRowInTurn()
    {
        std::vector<std::unique_ptr<Workstation>> programs;
        // Eight browsing helpers open key1 without its lock.
        for (int i = 0; i < 8; ++i) {
            programs.push_back(workstation(QStringLiteral("key1"), true));
            QCOMPARE(programs.back()->First, QStringLiteral("OPEN"));
        }
        // Every command goes out before any answer is read, so the helpers compete for the lock at
        // the same time.
        for (const auto& program : programs)
            program->Send(QStringLiteral("bump Amount 100"));
        for (const auto& program : programs)
            QCOMPARE(program->Read(300000), QStringLiteral("BUMPED"));
        // Starting from 10, eight bumps of 100 give 810; an update lost between two programs would
        // leave less.
        QCOMPARE(committed(QStringLiteral("SELECT Amount FROM LockTest WHERE UniqueKey = 'key1'")).toInt(), 810);
    }

    // ---- Server sessions ----

    void oneProgramHoldsAtMostThreeSessions()
    {
        if (!postgres())
            QSKIP("SQLite has no server sessions");
        // m_conn's sessions would be counted, so it is closed first.
        m_conn.reset();
        // The login data makes a database of its own with login by operating-system name and a
        // CLERK user.
        TLoginTestData data;
        QVERIFY2(data.Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(data.Error()));
        data.AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                       TLoginTestData::PermitRights());
        // Counts every session on the database except the counting connection's own, or -1 if the
        // count fails.
        const auto sessions = [&data] {
            TCvScopedConnection connection(data.Database().ConnectionString(QStringLiteral("CFG")));
            QSqlQuery query(connection.db());
            query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND pid <> pg_backend_pid()"));
            return query.next() ? query.value(0).toInt() : -1;
        };
        // LockTest is made in PostgreSQL's own types here, as this slot runs only there.
        data.Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("CREATE TABLE LockTest (UniqueKey varchar(22) PRIMARY KEY, Name citext, Amount integer)"));
        data.Exec(QStringLiteral("PERMITS"),
                  QStringLiteral("INSERT INTO LockTest (UniqueKey, Name) VALUES ('k', 'x')"));
        TScriptedPrompts prompts;
        // The modules and the main window are made for CLERK, the user added above, and the guard
        // runs Destroy on every way out.
        TPermitModules::Create(QStringLiteral("CLERK"));
        const auto destroy = qScopeGuard([] { TPermitModules::Destroy(); });
        auto window = std::make_unique<TfrmPermitMain>();
        // The count with the window open and nothing being edited.
        const int idle = sessions();
        // The row is opened on the program's own permits connection, so the edit uses the
        // program's sessions.
        auto clerk = row(dtmPermits->dbPermits(), QStringLiteral("k"));
        clerk->Edit();
        const int editing = sessions();
        clerk->Cancel();
        qInfo("Server sessions of one program: %d idle, %d while editing", idle, editing);
        QVERIFY2(idle <= 3 && editing <= 3, qPrintable(QStringLiteral("%1 idle, %2 editing").arg(idle).arg(editing)));
    }
};

// Unlike the other suites this one uses PR_TEST_MAIN, not the guiless main, and it builds the
// program's main window.
PR_TEST_MAIN(TestWorkstations)
#include "tst_db_workstations.moc"
