#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvUniqueID.h"
#include "SharedServer.h"
#include "SuiteInstallation.h"
#include "SuiteSchema.h"
#include "TestCluster.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include "SuiteSetupLocks.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <thread>

// A clerk's session on a thread of its own that keeps a transaction open: its first statements
// run when it is made, further ones on request, and it commits when told (or after a minute, so
// that a setup that waits fails the test, not the run).
class TOpenTransaction
{
public:
    TOpenTransaction(const QString& connection, const QStringList& statements)
    {
        m_thread = std::thread([this, connection, statements] {
            try {
                TCvScopedConnection clerk(connection);
                QSqlQuery query(clerk.db());
                QString error = runAll(query, QStringList{QStringLiteral("BEGIN")} + statements);
                std::unique_lock lock(m_mutex);
                m_answer = error;
                m_answered = true;
                m_changed.notify_all();
                while (!m_commit) {
                    if (!m_changed.wait_for(lock, std::chrono::minutes(1),
                                            [this] { return m_commit || !m_next.isEmpty(); }))
                        break;
                    if (m_next.isEmpty())
                        continue;
                    const QString sql = std::exchange(m_next, QString());
                    lock.unlock();
                    error = runAll(query, {sql});
                    lock.lock();
                    m_answer = error;
                    m_answered = true;
                    m_changed.notify_all();
                }
                lock.unlock();
                error = runAll(query, {QStringLiteral("COMMIT")});
                lock.lock();
                m_committed = error;
            } catch (const Exception& failure) {
                std::lock_guard lock(m_mutex);
                m_answer = m_committed = failure.Message();
                m_answered = true;
                m_changed.notify_all();
            }
        });
        m_opened = answer();
    }
    ~TOpenTransaction() { Commit(); }

    // The error of the first statements, empty when they ran.
    QString Opened() const { return m_opened; }
    // Runs sql in the open transaction and waits for it: its error, empty when it ran.
    QString Run(const QString& sql)
    {
        {
            std::lock_guard lock(m_mutex);
            m_next = sql;
            m_answered = false;
            m_changed.notify_all();
        }
        return answer();
    }
    // Ends the transaction: the error of its COMMIT, empty when it was committed.
    QString Commit()
    {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_commit = true;
                m_changed.notify_all();
            }
            m_thread.join();
        }
        return m_committed;
    }

private:
    static QString runAll(QSqlQuery& query, const QStringList& statements)
    {
        for (const QString& sql : statements)
            if (!query.exec(sql))
                return query.lastError().text();
        return QString();
    }
    QString answer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_answered; });
        return m_answer;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_next;
    QString m_answer;
    QString m_opened;
    QString m_committed;
    bool m_answered = false;
    bool m_commit = false;
    std::thread m_thread;
};

// The rights setup gives on a shared server laid out by the README's recipe: what a clerk's login
// may write and what no group writes, while setup runs again as clerks work, and what the recipe
// leaves a clerk with a SQL tool.
class TestSetupRights : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSharedServerInstallation> m_server;
    const QString m_permitKey = QStringLiteral("RightsPermit000000001");

    // One statement as the owner on a connection of its own: its first value.
    QVariant ownerScalar(const QString& catalog, const QString& sql, const QVariantList& values = {})
    {
        TCvScopedConnection owner(m_server->ConnectionString(m_server->Owner(), catalog));
        QSqlQuery query(owner.db());
        const bool done = values.isEmpty() ? query.exec(sql) : query.prepare(sql) && [&] {
            for (const QVariant& value : values)
                query.addBindValue(value);
            return query.exec();
        }();
        if (!done)
            qFatal("%s", qPrintable(query.lastError().text()));
        return query.next() ? query.value(0) : QVariant();
    }
    void setUpAgain()
    {
        try {
            m_server->Installation().Create();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
    }
    int objectExists(qint64 object)
    {
        return ownerScalar(QStringLiteral("PERMITS"),
                           QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata WHERE oid = ?::oid"), {object})
            .toInt();
    }

    // One statement as role, rolled back so that nothing stays written: the SQLSTATE it was refused
    // with ("" when it ran) and the server's message.
    std::pair<QString, QString> tryRolledBackAs(const QString& role, const QString& sql, const QString& catalog)
    {
        TCvScopedConnection connection(m_server->ConnectionString(role, catalog));
        QSqlQuery query(connection.db());
        if (!query.exec(QStringLiteral("BEGIN")))
            qFatal("%s", qPrintable(query.lastError().text()));
        std::pair<QString, QString> outcome;
        if (!query.exec(sql))
            outcome = {query.lastError().nativeErrorCode(), query.lastError().text()};
        query.exec(QStringLiteral("ROLLBACK"));
        return outcome;
    }
    // expected: nothing when the statement runs, else the SQLSTATE and the message it is refused
    // with, %1 standing for the table the statement writes, so that a refusal for one reason never
    // passes for another (a missing column, a NOT NULL, another object reached on the way).
    static void compareOutcome(const std::pair<QString, QString>& outcome, const QStringList& expected,
                               const QString& sql)
    {
        static const QRegularExpression target(
            QStringLiteral("^(?:UPDATE|INSERT INTO|DELETE FROM) (?:\\w+\\.)?(\\w+)"));
        QVERIFY2(outcome.first == expected.value(0), qPrintable(outcome.second));
        QString message = expected.value(1);
        if (message.contains(QLatin1String("%1")))
            message = message.arg(target.match(sql).captured(1).toLower());
        QVERIFY2(outcome.second.contains(message), qPrintable(outcome.second));
    }

private slots:
    void initTestCase()
    {
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("database roles are PostgreSQL's; on SQLite the data folder's group is trusted with the files");
        m_server = std::make_unique<TSharedServerInstallation>();
        QVERIFY2(m_server->LayOut(), qPrintable(m_server->Error()));
        ownerScalar(QStringLiteral("PERMITS"),
                    QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, LNAME) VALUES (?, 'S-1', 'BERG')"),
                    {m_permitKey});
        ownerScalar(QStringLiteral("CFG"),
                    QStringLiteral("INSERT INTO CFGEYES (UniqueKey, CODE, DESCRIPT) VALUES (?, 'BLU', 'Blue')"),
                    {NewUniqueKey()});
        ownerScalar(QStringLiteral("CFG"),
                    QStringLiteral("INSERT INTO CfgIPCamera (UniqueKey, CameraName, CameraURL, RotationAngle) VALUES "
                                   "(?, 'Lobby', 'rtsp://lobby', 0)"),
                    {NewUniqueKey()});
        ownerScalar(QStringLiteral("PERMITS"),
                    QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, ADHDR) VALUES "
                                   "(?, 'Demo County', 'XY', 'ADULT')"),
                    {NewUniqueKey()});
        ownerScalar(QStringLiteral("PERMITS"),
                    QStringLiteral("INSERT INTO PERMITS_USR (UNIQUEKEY, USERNAME, PERMITTYPE, LNAME) VALUES "
                                   "('LastA', ?, 'TC', 'A'), ('LastB', ?, 'TC', 'B')"),
                    {QLatin1String(TSharedServerInstallation::ClerkAUser),
                     QLatin1String(TSharedServerInstallation::ClerkBUser)});
    }

    void cleanupTestCase() { m_server.reset(); }

    // Each statement as clerk A and as the administrators' login, rolled back: done, or refused for
    // the reason given (rights on the statement's own table, SQLSTATE 42501). A clerk writes
    // a clerk's work; the configuration is the administrators' (a workstation's own capture
    // settings and a camera's turn aside), and a table no clerk writes is not the administrators'
    // either, but for the employees.
    void eachLoginWritesItsOwnOnly_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("clerk");
        QTest::addColumn<QStringList>("administrator");
        const QStringList done;
        const QStringList refused{QStringLiteral("42501"), QStringLiteral("permission denied for table %1")};
        const QStringList anotherUsersRow{
            QStringLiteral("42501"), QStringLiteral("new row violates row-level security policy for table \"%1\"")};
        const QStringList notTheWorkstations{QStringLiteral("22023"),
                                             QStringLiteral("No workstation setting DeniedReason for computer PC-A")};
        const auto row = [](const char* name, const char* catalog, const char* sql, const QStringList& clerk,
                            const QStringList& administrator) {
            QTest::newRow(name) << QString::fromLatin1(catalog) << QString::fromUtf8(sql) << clerk << administrator;
        };
        row("new permit", "PERMITS", "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO) VALUES ('k1', 'S-2')", done, done);
        row("permit changed", "PERMITS", "UPDATE PERMITS SET LNAME = 'BERGEN'", done, done);
        row("permit deleted", "PERMITS", "DELETE FROM PERMITS", done, done);
        row("permit detail", "PERMITS", "INSERT INTO TAXICABS (UNIQUEKEY, PermitNo) VALUES ('k2', 'S-1')", done, done);
        row("renewal", "PERMITS", "INSERT INTO RENEWALS (UNIQUEKEY, PERMITNO) VALUES ('k3', 'S-1')", done, done);
        row("reprint deleted", "PERMITS", "DELETE FROM Reprints", done, done);
        row("note", "PERMITS", "INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments) VALUES ('k4', 'S-1', 'x')",
            done, done);
        row("attachment row", "PERMITS",
            "INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey) VALUES ('k5', 'RightsPermit000000001')", done,
            done);
        row("own last entry", "PERMITS", "UPDATE PERMITS_USR SET LNAME = 'AA' WHERE UNIQUEKEY = 'LastA'", done, done);
        row("own saved search", "EMPMAST",
            "INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName) VALUES ('k6', 'PERMITS', "
            "'P-CLERKA', 'Mine')",
            done, anotherUsersRow);
        row("name index warrant flag", "MNI", "UPDATE MNI SET WarAct = 0", done, done);
        row("name index log", "MNI", "INSERT INTO MNI_LOG (UNIQUEKEY, MNINO) VALUES ('k7', 'M1')", done, done);
        row("name index phone", "MNI", "INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE) VALUES ('k8', 'M1', '555')",
            done, done);
        row("workstation's capture setting", "CFG",
            "SELECT cfg.cv_write_workstation_setting('VideoSize', 'PC-A', '800x600', 'k9')", done, done);
        row("camera turned in the capture window", "CFG", "UPDATE CfgIPCamera SET RotationAngle = 90", done, done);
        // The function writes a workstation's capture settings only, for every login.
        row("another computer's capture setting", "CFG",
            "SELECT cfg.cv_write_workstation_setting('DeniedReason', 'PC-A', '0', 'k10')", notTheWorkstations,
            notTheWorkstations);

        row("shared setting", "CFG",
            "INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) "
            "VALUES ('k11', 'Permits', 'DeniedReason', '0')",
            refused, done);
        row("shared settings changed", "CFG", "UPDATE SHAREDINI SET VariableValue = '99'", refused, done);
        row("fees", "PERMITS", "UPDATE PERMITFEES SET FEE = 0", refused, done);
        row("letterhead", "PERMITS", "UPDATE PERMITCONFIG SET ADHDR = 'FORGED'", refused, done);
        row("collection location", "PERMITS",
            "INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) VALUES ('k12', 'x', 'Lobby', 1)",
            refused, done);
        row("permit types", "PERMITS", "UPDATE PERMITTYPES SET AVAILABLE = 1", refused, done);
        row("statuses", "PERMITS", "DELETE FROM PERMITSTATUS", refused, done);
        row("payment style", "PERMITS", "INSERT INTO PermitPaymentStyle (UniqueKey, Description) VALUES ('k13', 'X')",
            refused, done);
        row("payment type", "PERMITS", "UPDATE Permit_PaymentType SET Include = 1", refused, done);
        row("agency logo", "CFG", "INSERT INTO CFGLOGO (UniqueKey, AGENCY) VALUES ('k14', 'XY')", refused, done);
        row("camera address", "CFG", "UPDATE CfgIPCamera SET CameraURL = 'rtsp://elsewhere'", refused, done);
        row("report catalogue", "CFG", "UPDATE CfgReports SET FileName = 'Reports/Forged.rpt'", refused, done);
        row("report offered", "CFG", "DELETE FROM CfgReportApplicability", refused, done);
        row("employee's agency", "EMPMAST", "UPDATE EMPMAST SET PrimaryAgency = 'AB'", refused, done);
        row("employee's person number", "EMPMAST", "UPDATE EMPMAST SET PERNO = PERNO || 'X'", refused, done);
        row("new employee", "EMPMAST", "INSERT INTO EMPMAST (UniqueKey, PERNO) VALUES ('k15', 'P-NEW')", refused, done);
        row("employee's name", "EMPMAST", "UPDATE EMPMAST SET NAME = 'Forged'", refused, done);
        row("employee's SSN", "EMPMAST", "UPDATE EMPMAST SET SSN = '000-00-0000' WHERE PERNO = 'P-CLERKB'", refused,
            done);

        row("eye colours", "CFG", "UPDATE CFGEYES SET DESCRIPT = 'Forged'", refused, refused);
        row("hair colour added", "CFG", "INSERT INTO CFGHAIR (UniqueKey, CODE) VALUES ('k16', 'ZZ')", refused, refused);
        row("vehicle colours", "CFG", "DELETE FROM VEHCLR", refused, refused);
        row("intelligence flag captions", "CFG", "UPDATE CfgIntel SET I_OTHER01 = 'Forged'", refused, refused);
        row("divisions", "CFG", "UPDATE CFGDivisions SET DIVISION = 'Forged'", refused, refused);
        row("identification types", "CFG", "INSERT INTO CFGID (UniqueKey, CODE) VALUES ('k17', 'ZZ')", refused,
            refused);
        row("dispatch alarm locations", "CAD", "UPDATE CFG_ALRM SET DESCRIPTION = 'Forged'", refused, refused);
        row("law geography", "CAD", "DELETE FROM CFG_PGEO", refused, refused);
        row("streets", "CAD", "UPDATE CADGEO SET STREET = 'Forged'", refused, refused);
        row("arrest types", "ARREST", "UPDATE CfgArrType SET ShortDescription = 'Forged'", refused, refused);
        row("arrested persons", "ARREST", "DELETE FROM ARR_PER", refused, refused);
        row("field interview requests", "OFFENSE", "DELETE FROM FI_REQUEST", refused, refused);
        row("vehicles", "FLEETMGMT", "UPDATE VEHICLE SET VEHNO = 'Forged'", refused, refused);
        row("businesses", "MBI", "UPDATE MBI SET BUSINESS = 'Forged'", refused, refused);
        row("a person's name", "MNI", "UPDATE MNI SET LNAME = 'Forged'", refused, refused);
        row("emergency contacts", "EMPMAST", "UPDATE EMERGEN SET PHONE = 'Forged'", refused, refused);
        row("employee pictures", "EMPMAST", "DELETE FROM PICTURE", refused, refused);
        row("user bound to a login", "EMPMAST", "UPDATE Users SET DbRole = session_user", refused, refused);
        row("schema version", "PERMITS", "UPDATE SchemaVersion SET Version = 0", refused, refused);
        row("setup's record of the reports it offered", "CFG", "DELETE FROM public.cv_registered_reports", refused,
            refused);
    }
    void eachLoginWritesItsOwnOnly()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, sql);
        QFETCH(QStringList, clerk);
        QFETCH(QStringList, administrator);
        compareOutcome(tryRolledBackAs(m_server->ClerkA(), sql, catalog), clerk, sql);
        if (QTest::currentTestFailed())
            return;
        compareOutcome(tryRolledBackAs(m_server->Administrator(), sql, catalog), administrator, sql);
    }

    // A user's last entries are the user's: another user's row is neither seen nor changed, and
    // none is made or moved into another user's name.
    void anotherUsersLastEntryIsUnreachable()
    {
        const QString a = m_server->ClerkA();
        const QString permits = QStringLiteral("PERMITS");
        QString error;
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("UPDATE PERMITS_USR SET LNAME = 'FORGED'"), permits, error),
                 1);
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("DELETE FROM PERMITS_USR"), permits, error), -1);
        for (const char* sql : {"INSERT INTO PERMITS_USR (UNIQUEKEY, USERNAME, PERMITTYPE) VALUES ('k', 'CLERKB', "
                                "'AD')",
                                "UPDATE PERMITS_USR SET USERNAME = 'CLERKB'"})
            QVERIFY2(m_server->TryAs(a, QLatin1String(sql), permits).contains(QLatin1String("row-level security")),
                     sql);
        QCOMPARE(ownerScalar(permits, QStringLiteral("SELECT string_agg(USERNAME || '=' || LNAME, ',' ORDER BY "
                                                     "USERNAME) FROM PERMITS_USR"))
                     .toString(),
                 QStringLiteral("CLERKA=FORGED,CLERKB=B"));
        // The user's own row is made as the program makes it, and read back.
        QCOMPARE(m_server->TryAs(a,
                                 QStringLiteral("INSERT INTO PERMITS_USR (USERNAME, PERMITTYPE, UNIQUEKEY) "
                                                "VALUES ('ClerkA', 'AD', 'LastA2')"),
                                 permits),
                 QString());
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("UPDATE PERMITS_USR SET LNAME = LNAME"), permits, error), 2);
    }

    // A clerk's login writing in a loop while setup runs again and again gets nothing through that
    // setup does not give it, and loses nothing it is given: reads and writes of its own work go on.
    void setupRunAgainWhileAClerkWrites()
    {
        const QStringList forbidden = {
            QStringLiteral("UPDATE empmast.Users SET DbRole = session_user WHERE UserName = 'CHIEF'"),
            QStringLiteral("UPDATE permits.PERMITTYPES SET PermitType = 'FORGED'"),
            QStringLiteral("UPDATE cfg.CFGEYES SET DESCRIPT = 'Forged'"),
            QStringLiteral("INSERT INTO cfg.CFGHAIR (UniqueKey, CODE) VALUES (left(md5(random()::text), 22), 'ZZ')"),
            QStringLiteral("UPDATE empmast.EMPMAST SET SSN = 'forged' WHERE PERNO = 'P-CHIEF'"),
        };
        const QStringList allowed = {
            QStringLiteral("UPDATE permits.PERMITS SET LNAME = 'BERG' WHERE UNIQUEKEY = 'RightsPermit000000001'"),
            QStringLiteral("SELECT COUNT(*) FROM arrest.vwcv_Arr_Per"),
            QStringLiteral("SELECT cv_blob_size(NULL)"),
        };
        std::atomic<bool> stop = false;
        std::atomic<int> rounds = 0;
        QStringList through;
        QStringList failed;
        const QString connection = m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS"));
        std::unique_ptr<QThread> writer(QThread::create([&] {
            try {
                TCvScopedConnection clerk(connection);
                while (!stop) {
                    for (const QString& sql : forbidden)
                        if (QSqlQuery query(clerk.db()); query.exec(sql) && query.numRowsAffected() > 0)
                            through.append(sql);
                    for (const QString& sql : allowed)
                        if (QSqlQuery query(clerk.db()); !query.exec(sql))
                            failed.append(query.lastError().text());
                    ++rounds;
                }
            } catch (const Exception& error) {
                failed.append(error.Message());
            }
        }));
        writer->start();
        while (rounds == 0 && !writer->isFinished())
            QThread::msleep(10);
        int roundsBefore = rounds;
        for (int run = 0; run < 5; ++run) {
            setUpAgain();
            // The clerk went on writing while setup ran.
            QVERIFY(rounds > roundsBefore);
            roundsBefore = rounds;
        }
        stop = true;
        writer->wait();
        through.removeDuplicates();
        QVERIFY2(through.isEmpty(), qPrintable(through.join(QLatin1Char('\n'))));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
        QVERIFY(ownerScalar(QStringLiteral("EMPMAST"),
                            QStringLiteral("SELECT DbRole = ? FROM Users WHERE UserName = 'CHIEF'"),
                            {m_server->Administrator()})
                    .toBool());
    }

    // A clerk's session idle in a transaction that read what setup lays out holds setup up nowhere:
    // setup ends while that transaction is still open (it would otherwise wait for it, and every
    // reader after it for setup). A view whose query changed is laid out again, readable as before.
    void setupWaitsForNoReader()
    {
        ownerScalar(QStringLiteral("ARREST"), QStringLiteral("CREATE OR REPLACE VIEW vwcv_Arr_Per AS SELECT UNIQUEKEY, "
                                                             "ARRESTNO, ECSOID, LNAME, FNAME, MNAME, DOB, ARRESTTYPE, "
                                                             "WARSTATUS, CODE, SHOWCODE FROM ARR_PER WHERE false"));
        setUpAgain();
        QVERIFY(!ownerScalar(QStringLiteral("ARREST"),
                             QStringLiteral("SELECT pg_get_viewdef('vwcv_arr_per'::regclass) LIKE '%false%'"))
                     .toBool());

        std::atomic<bool> reading = false;
        std::atomic<bool> setUp = false;
        QString error;
        const QString connection = m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS"));
        std::unique_ptr<QThread> reader(QThread::create([&] {
            try {
                TCvScopedConnection clerk(connection);
                QSqlQuery query(clerk.db());
                for (const char* sql :
                     {"BEGIN", "SELECT COUNT(*) FROM arrest.vwcv_Arr_Per, permits.PERMITS, permits.PERMITS_USR, "
                               "empmast.SavedSearches, empmast.Users, permits.Permit_Attachments, cfg.ConnectLib"})
                    if (!query.exec(QLatin1String(sql)))
                        error = query.lastError().text();
                reading = true;
                // Let go at the latest after a minute, so that a setup that waits fails the test, not
                // the run.
                for (int waited = 0; waited < 600 && !setUp; ++waited)
                    QThread::msleep(100);
                query.exec(QStringLiteral("COMMIT"));
            } catch (const Exception& failure) {
                error = failure.Message();
                reading = true;
            }
        }));
        reader->start();
        while (!reading)
            QThread::msleep(10);
        setUpAgain();
        const bool readerStillOpen = !reader->isFinished();
        setUp = true;
        reader->wait();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(readerStillOpen);
    }

    // Run again over the installation it laid out, setup makes no index, trigger or view again.
    void setupRunAgainRemakesNothing()
    {
        const QString made =
            QStringLiteral("SELECT string_agg(made, ',' ORDER BY made) FROM ("
                           "SELECT 'index ' || i.indexrelid || '/' || c.xmin AS made FROM pg_index i "
                           "JOIN pg_class c ON c.oid = i.indexrelid "
                           "UNION ALL SELECT 'trigger ' || oid || '/' || xmin FROM pg_trigger "
                           "UNION ALL SELECT 'view ' || ev_class || '/' || xmin FROM pg_rewrite) everything");
        const QString before = ownerScalar(QStringLiteral("PERMITS"), made).toString();
        // Rows setup writes on every installation: its connections and the report catalogue.
        const QString rows = QStringLiteral("SELECT string_agg(xmin::text, ',' ORDER BY xmin::text) FROM ("
                                            "SELECT xmin FROM ConnectLib UNION ALL SELECT xmin FROM CfgReports "
                                            "UNION ALL SELECT xmin FROM CfgReportApplicability) everything");
        const QString rowsBefore = ownerScalar(QStringLiteral("CFG"), rows).toString();
        setUpAgain();
        QCOMPARE(ownerScalar(QStringLiteral("PERMITS"), made).toString(), before);
        QCOMPARE(ownerScalar(QStringLiteral("CFG"), rows).toString(), rowsBefore);
    }

    // A view whose columns are no longer the source's is made again, in the transaction of its
    // database, keeping the rights it had and no more: a clerk reads it as soon as the schema's step
    // ends, before the rights step has run.
    void aViewOfOtherColumnsIsMadeAgain()
    {
        const QString arrest = QStringLiteral("ARREST");
        for (const QString& sql :
             {QStringLiteral("DROP VIEW vwcv_Arr_Per"),
              QStringLiteral("CREATE VIEW vwcv_Arr_Per AS SELECT UNIQUEKEY, ARRESTNO AS ARREST_NUMBER FROM ARR_PER"),
              QStringLiteral("GRANT SELECT ON vwcv_Arr_Per TO %1").arg(m_server->ClerksRole())})
            ownerScalar(arrest, sql);
        const QString rights = QStringLiteral("SELECT relacl::text FROM pg_class WHERE oid = 'vwcv_arr_per'::regclass");
        const QString before = ownerScalar(arrest, rights).toString();
        try {
            TCvScopedConnection owner(m_server->Installation().ConnectionString(arrest));
            TSuiteSchema::Create(owner.db(), arrest);
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QCOMPARE(ownerScalar(arrest, rights).toString(), before);
        QCOMPARE(m_server->TryAs(m_server->ClerkA(), QStringLiteral("SELECT SHOWCODE FROM arrest.vwcv_Arr_Per")),
                 QString());
    }

    // Setup must make an index of the notes while clerk A keeps a note's insert open: nobody waits
    // behind setup (clerk B saves permits all the while), and setup gives up within its time-out,
    // naming the table and A's login, having changed nothing of that database. Once A's note is
    // saved, setup makes the index.
    void setupGivesUpOnAnOpenWriteAndHoldsNobodyUp()
    {
        ownerScalar(QStringLiteral("PERMITS"), QStringLiteral("DROP INDEX Permit_Notes_PermitNo"));
        TOpenTransaction anna(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")),
                              {QStringLiteral("INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments) "
                                              "VALUES ('OpenNote', 'S-1', 'typed')")});
        QCOMPARE(anna.Opened(), QString());
        QString failure;
        qint64 setupTime = 0;
        std::unique_ptr<QThread> setup(QThread::create([&] {
            QElapsedTimer timer;
            timer.start();
            try {
                m_server->Installation().Create();
            } catch (const Exception& error) {
                failure = error.Message();
            }
            setupTime = timer.elapsed();
        }));
        QElapsedTimer running;
        running.start();
        setup->start();
        // Each statement alone: the driver answers a batch with its first statement's outcome.
        TCvScopedConnection clerkB(m_server->ConnectionString(m_server->ClerkB(), QStringLiteral("PERMITS")));
        QSqlQuery save(clerkB.db());
        QVERIFY(save.exec(QStringLiteral("SET lock_timeout = '1s'")));
        int saves = 0;
        QStringList refused;
        while (!setup->isFinished() && running.elapsed() < 20000) {
            if (save.exec(QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, LNAME) VALUES ('WhileSetupRuns', "
                                         "'S-2', 'NORD') ON CONFLICT (UNIQUEKEY) DO UPDATE SET LNAME = 'NORD %1'")
                              .arg(saves)))
                ++saves;
            else
                refused << save.lastError().text();
        }
        const bool ended = setup->wait(QDeadlineTimer(0));
        QCOMPARE(anna.Commit(), QString());
        setup->wait();
        QVERIFY(ended);
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
        QVERIFY(saves > 0);
        QVERIFY2(failure.contains(QLatin1String("permits.permit_notes")) && failure.contains(m_server->ClerkA()),
                 qPrintable(failure));
        QVERIFY2(setupTime < (TSuiteSetupLocks::WaitSeconds + 10) * 1000, qPrintable(QString::number(setupTime)));
        QVERIFY(ownerScalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT to_regclass('permit_notes_permitno')"))
                    .isNull());
        setUpAgain();
        QVERIFY(!ownerScalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT to_regclass('permit_notes_permitno')"))
                     .isNull());
    }

    // An administrator's open change of a type holds setup up nowhere, since setup writes a seed
    // row only where it is missing, a missing one included; a missing status that the
    // administrator's open insert claims, setup waits for a few seconds and gives up on, naming the
    // table and the login.
    void seedRowsWaitForNobody_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("givesUpOn");
        const QString changeType =
            QStringLiteral("UPDATE PERMITTYPES SET PermitType = 'ADULT VENUE' WHERE CODE = 'AD'");
        QTest::newRow("type changed") << QString() << changeType << QString();
        QTest::newRow("type changed, another missing")
            << QStringLiteral("DELETE FROM PERMITTYPES WHERE CODE = 'WP'") << changeType << QString();
        QTest::newRow("missing status claimed")
            << QStringLiteral("DELETE FROM PERMITSTATUS WHERE STATUSCODE = 4")
            << QStringLiteral("INSERT INTO PERMITSTATUS (UNIQUEKEY, STATUSCODE, STATUSNAME) "
                              "VALUES ('ClaimedStatus', 4, 'Lapsed')")
            << QStringLiteral("permits.permitstatus");
    }
    void seedRowsWaitForNobody()
    {
        QFETCH(QString, missing);
        QFETCH(QString, open);
        QFETCH(QString, givesUpOn);
        const QString permits = QStringLiteral("PERMITS");
        if (!missing.isEmpty())
            ownerScalar(permits, missing);
        TOpenTransaction carla(m_server->ConnectionString(m_server->Administrator(), permits), {open});
        QCOMPARE(carla.Opened(), QString());
        QString failure;
        QElapsedTimer setupTime;
        setupTime.start();
        try {
            m_server->Installation().Create();
        } catch (const Exception& error) {
            failure = error.Message();
        }
        const qint64 elapsed = setupTime.elapsed();
        QCOMPARE(carla.Commit(), QString());
        const QString seeded =
            QStringLiteral("SELECT string_agg(UNIQUEKEY, ',' ORDER BY UNIQUEKEY) FROM (SELECT "
                           "UNIQUEKEY FROM PERMITTYPES UNION ALL SELECT UNIQUEKEY FROM PERMITSTATUS) k");
        if (givesUpOn.isEmpty()) {
            QCOMPARE(failure, QString());
            // Waiting for carla's transaction would take setup's whole time-out.
            QVERIFY2(elapsed < TSuiteSetupLocks::WaitSeconds * 1000, qPrintable(QString::number(elapsed)));
            QVERIFY(ownerScalar(permits, seeded).toString().contains(QLatin1String("PermitTypeWP0000000000")));
            QCOMPARE(
                ownerScalar(permits, QStringLiteral("SELECT PermitType FROM PERMITTYPES WHERE CODE = 'AD'")).toString(),
                QStringLiteral("ADULT VENUE"));
            ownerScalar(permits,
                        QStringLiteral("UPDATE PERMITTYPES SET PermitType = 'ADULT ENTERTAINMENT PERMIT' WHERE CODE = "
                                       "'AD'"));
            return;
        }
        QVERIFY2(failure.startsWith(QStringLiteral("Setup waited %1 seconds for the table %2, which the login %3 "
                                                   "(session ")
                                        .arg(TSuiteSetupLocks::WaitSeconds)
                                        .arg(givesUpOn, m_server->Administrator())),
                 qPrintable(failure));
        QVERIFY2(elapsed >= TSuiteSetupLocks::WaitSeconds * 1000, qPrintable(QString::number(elapsed)));
        // Once carla's status is saved, setup writes nothing over it; without it, the source's comes back.
        setUpAgain();
        QCOMPARE(ownerScalar(permits, QStringLiteral("SELECT UNIQUEKEY FROM PERMITSTATUS WHERE STATUSCODE = 4")),
                 QVariant(QStringLiteral("ClaimedStatus")));
        ownerScalar(permits, QStringLiteral("DELETE FROM PERMITSTATUS WHERE UNIQUEKEY = 'ClaimedStatus'"));
        setUpAgain();
        QVERIFY(ownerScalar(permits, seeded).toString().contains(QLatin1String("PermitStatus0000000004")));
    }

    // Setup holds the permits' lock for an index it made while it waits for the notes, which clerk A
    // writes; A then writes a permit. A's transaction is never the one given up: setup gives up and
    // A saves both.
    void aClerkInSetupsWayKeepsHerWork()
    {
        for (const char* index : {"PERMITS_CLERK", "Permit_Notes_PermitNo"})
            ownerScalar(QStringLiteral("PERMITS"), QStringLiteral("DROP INDEX ") + QLatin1String(index));
        TOpenTransaction anna(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")),
                              {QStringLiteral("INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments) "
                                              "VALUES ('KeptNote', 'S-1', 'typed')")});
        QCOMPARE(anna.Opened(), QString());
        QString failure;
        std::unique_ptr<QThread> setup(QThread::create([&] {
            try {
                m_server->Installation().Create();
            } catch (const Exception& error) {
                failure = error.Message();
            }
        }));
        setup->start();
        const QString permitsShared = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE relation = "
                                                     "'permits.permits'::regclass AND mode = 'ShareLock' AND granted");
        QElapsedTimer waited;
        waited.start();
        while (ownerScalar(QStringLiteral("PERMITS"), permitsShared).toInt() == 0 && !setup->isFinished() &&
               waited.elapsed() < 20000)
            QThread::msleep(10);
        QCOMPARE(anna.Run(QStringLiteral("UPDATE PERMITS SET LNAME = 'HOLM' WHERE UNIQUEKEY = '%1'").arg(m_permitKey)),
                 QString());
        QCOMPARE(anna.Commit(), QString());
        setup->wait();
        QVERIFY2(failure.contains(QLatin1String("permits.permit_notes")) && failure.contains(m_server->ClerkA()),
                 qPrintable(failure));
        QCOMPARE(ownerScalar(QStringLiteral("PERMITS"),
                             QStringLiteral("SELECT LNAME || '/' || (SELECT Comments FROM Permit_Notes "
                                            "WHERE UniqueKey = 'KeptNote') FROM PERMITS WHERE UNIQUEKEY = ?"),
                             {m_permitKey})
                     .toString(),
                 QStringLiteral("HOLM/typed"));
        setUpAgain();
    }

    // Taking over a copy waits for a setup of the database running meanwhile (holding setup's
    // lock), as a second setup does.
    void takingOverACopyWaitsForSetup()
    {
        std::optional<TCvScopedConnection> owner;
        owner.emplace(m_server->ConnectionString(m_server->Owner(), QStringLiteral("CFG")));
        QVERIFY(QSqlQuery(owner->db()).exec(QStringLiteral("SELECT pg_advisory_lock(1129730900, 2)")));
        QString error;
        std::unique_ptr<QThread> takeOver(QThread::create([&] {
            try {
                m_server->Installation().TakeOverCopy();
            } catch (const Exception& failure) {
                error = failure.Message();
            }
        }));
        takeOver->start();
        const bool waited = !takeOver->wait(QDeadlineTimer(1000));
        owner.reset(); // the session's end lets the lock go
        QVERIFY(takeOver->wait(QDeadlineTimer(30000)));
        QVERIFY(waited);
        QCOMPARE(error, QString());
    }

    // Setup removes only the attachment objects it issued that no row holds any more; an object
    // of the owner's it never issued (another program's of the suite) stays.
    void setupRemovesOnlyWhatItIssued()
    {
        const qint64 foreign =
            ownerScalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT lo_create(0)")).toLongLong();
        QVERIFY(foreign != 0);
        ownerScalar(QStringLiteral("PERMITS"),
                    QStringLiteral("INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey) VALUES "
                                   "('Kept', ?), ('Orphaned', ?)"),
                    {m_permitKey, m_permitKey});
        const auto issue = [this](const char* row) {
            TCvScopedConnection clerk(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
            QSqlQuery query(clerk.db());
            query.prepare(QStringLiteral("SELECT public.cv_new_attachment_object(?)"));
            query.addBindValue(QLatin1String(row));
            return query.exec() && query.next() ? query.value(0).toLongLong() : 0;
        };
        const qint64 kept = issue("Kept");
        const qint64 orphaned = issue("Orphaned");
        QVERIFY(kept != 0 && orphaned != 0);
        // A row let go of its object without the trigger, as a row deleted on an older installation did.
        for (const char* sql : {"ALTER TABLE Permit_Attachments DISABLE TRIGGER cv_unlink_attachment",
                                "DELETE FROM Permit_Attachments WHERE UniqueKey = 'Orphaned'",
                                "ALTER TABLE Permit_Attachments ENABLE TRIGGER cv_unlink_attachment"})
            ownerScalar(QStringLiteral("PERMITS"), QLatin1String(sql));
        QCOMPARE(objectExists(orphaned), 1);
        setUpAgain();
        QCOMPARE(objectExists(foreign), 1);
        QCOMPARE(objectExists(kept), 1);
        QCOMPARE(objectExists(orphaned), 0);
        QCOMPARE(ownerScalar(QStringLiteral("PERMITS"),
                             QStringLiteral("SELECT string_agg(AttachmentKey, ',') FROM public.cv_attachment_objects"))
                     .toString(),
                 QStringLiteral("Kept"));
    }

    // The recipe takes from every login the server's advisory locks and new large objects (the
    // program reaches both through the installation's functions only), and bounds its sessions.
    void theRecipeLeavesAClerkNoLockOrObjectOfItsOwn()
    {
        TCvScopedConnection clerk(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        QSqlQuery query(clerk.db());
        QVERIFY(query.exec(QStringLiteral(
            "SELECT COUNT(*), COUNT(*) FILTER (WHERE has_function_privilege(p.oid, 'EXECUTE')), "
            "string_agg(p.oid::regprocedure::text, ', ') FILTER (WHERE has_function_privilege(p.oid, 'EXECUTE')) "
            "FROM pg_proc p WHERE p.pronamespace = 'pg_catalog'::regnamespace AND (p.proname LIKE '%advisory%' "
            "OR p.proname IN ('lo_create', 'lo_creat', 'lo_from_bytea', 'lo_import'))")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 26);
        QVERIFY2(query.value(1).toInt() == 0, qPrintable(query.value(2).toString()));
        for (const char* sql : {"SELECT pg_try_advisory_lock(42)", "SELECT pg_advisory_xact_lock(1, 2)",
                                "SELECT lo_from_bytea(0, 'mine')", "SELECT lo_creat(-1)"})
            QVERIFY2(!query.exec(QLatin1String(sql)) &&
                         query.lastError().text().contains(QLatin1String("permission denied")),
                     sql);

        // The clerk's login holds a bounded number of sessions; others connect meanwhile.
        std::list<TCvScopedConnection> sessions;
        QString refusal;
        for (int i = 0; i < TSharedServerInstallation::LoginConnectionLimit + 1 && refusal.isEmpty(); ++i) {
            try {
                sessions.emplace_back(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("CFG")));
            } catch (const Exception& error) {
                refusal = error.Message();
            }
        }
        QVERIFY2(refusal.contains(QLatin1String("too many connections for role")), qPrintable(refusal));
        QCOMPARE(m_server->TryAs(m_server->ClerkB(), QStringLiteral("SELECT 1")), QString());
    }

    // Step 1 keeps the suite's logins out of the cluster's other databases, where nothing takes the
    // advisory locks from them.
    void noLoginEntersTheClustersOtherDatabases()
    {
        for (const QString& role : {m_server->ClerkA(), m_server->Administrator(), m_server->Outsider()})
            for (const char* database : {"postgres", "template1"}) {
                QString refusal;
                try {
                    TCvScopedConnection other(
                        TTestCluster::Base(QLatin1String(database), role,
                                           QLatin1String(TSharedServerInstallation::LoginPassword)) +
                        QStringLiteral(";Initial Catalog=CFG"));
                } catch (const Exception& error) {
                    refusal = error.Message();
                }
                QVERIFY2(refusal.contains(QLatin1String("CONNECT")), qPrintable(role + QLatin1Char(' ') + refusal));
            }
    }

    // Step 3 bounds the temporary files of each session of a clerk's login, which the clerk cannot
    // lift; the owner's setup is not bound.
    void aClerksTemporaryFilesAreBounded()
    {
        const QString sort = QStringLiteral("SELECT max(r) FROM (SELECT row_number() OVER (ORDER BY md5(g::text)) r "
                                            "FROM generate_series(1, 100000) g) s");
        TCvScopedConnection clerk(m_server->ConnectionString(m_server->ClerkA(), QStringLiteral("PERMITS")));
        QSqlQuery query(clerk.db());
        QVERIFY(!query.exec(QStringLiteral("SET temp_file_limit = -1")));
        QVERIFY2(query.lastError().text().contains(QLatin1String("permission denied")),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("SET work_mem = '64kB'")));
        QVERIFY(!query.exec(sort));
        QVERIFY2(query.lastError().text().contains(QLatin1String("temp_file_limit")),
                 qPrintable(query.lastError().text()));
        TCvScopedConnection owner(m_server->ConnectionString(m_server->Owner(), QStringLiteral("PERMITS")));
        QSqlQuery ownerQuery(owner.db());
        QVERIFY(ownerQuery.exec(QStringLiteral("SET work_mem = '64kB'")));
        QVERIFY2(ownerQuery.exec(sort), qPrintable(ownerQuery.lastError().text()));
    }
};

PR_TEST_GUILESS_MAIN(TestSetupRights)
#include "tst_db_setuprights.moc"
