/*
 * Replaces the server's record-lock function with a given body on PostgreSQL, then calls
 * TryAcquire through a connection whose statements time out after one second, and checks how each
 * failure comes back. A body that outlasts the time-out or raises lock_not_available must give a
 * plain false; any other raised error must surface as EDatabaseError carrying its SQLSTATE.
 */
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// A lock call the server cuts while it waits on another transaction is a refusal, told by the code
// the error carries; any other failure stays an error.
class TestLockCalls : public QObject
{
    Q_OBJECT

private slots:
    void lockCallCutWhileItWaitsIsRefused_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("errorCode"); // empty: refused
        // An installation whose lock function waits longer than the statement may.
        QTest::newRow("cut at the statement's time-out") << "PERFORM pg_sleep(5); RETURN true;"
                                                         << "";
        QTest::newRow("lock not available") << "RAISE EXCEPTION 'busy' USING ERRCODE = 'lock_not_available';"
                                            << "";
        // 22000 is the SQLSTATE of data_exception, expected back on the exception.
        QTest::newRow("any other failure") << "RAISE EXCEPTION 'broken' USING ERRCODE = 'data_exception';"
                                           << "22000";
    }
    void lockCallCutWhileItWaitsIsRefused()
    {
        QFETCH(QString, body);
        QFETCH(QString, errorCode);
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("advisory locks are PostgreSQL's");
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString permits = db.ConnectionString(QStringLiteral("PERMITS"));
        {
            // The replacing connection lives only in this block, so it is closed before the lock
            // object opens its own.
            TCvScopedConnection owner(permits);
            QSqlQuery replace(owner.db());
            // The parameter list comes from the function's registered definition, so the
            // replacement keeps the signature callers use.
            QVERIFY2(replace.exec(
                         QStringLiteral("CREATE OR REPLACE FUNCTION public.cv_take_record_lock(%1) RETURNS "
                                        "boolean LANGUAGE plpgsql AS $$BEGIN %2 END$$")
                             .arg(TCvServerFunctions::Find(QStringLiteral("cv_take_record_lock")).Parameters, body)),
                     qPrintable(replace.lastError().text()));
        }
        // A one-second command time-out, shorter than the five-second sleep of the first row.
        TCvAdvisoryRecordLocks locks(permits + QStringLiteral(";Command Timeout=1"));
        const QString lockName =
            TCvRecordLocks::LockName(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"), QStringLiteral("K1"));
        const TCvLockHolder holder =
            TCvLockHolder::ForThisProcess(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"), QStringLiteral("K1"));
        try {
            QVERIFY(!locks.TryAcquire(lockName, holder));
            // Reached only when TryAcquire returned false; a row that expects an error code fails
            // here.
            QVERIFY2(errorCode.isEmpty(), "a failure was taken for a refusal");
        } catch (const EDatabaseError& failed) {
            // The handler also catches subclasses, so the exact class name is compared.
            QCOMPARE(failed.ClassName(), QStringLiteral("EDatabaseError"));
            QCOMPARE(failed.ErrorCode(), errorCode);
        }
    }
};

PR_TEST_GUILESS_MAIN(TestLockCalls)
#include "tst_db_lockcalls.moc"
