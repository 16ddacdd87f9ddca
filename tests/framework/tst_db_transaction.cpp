/*
 * Checks TCvTransaction, a guard that keeps a transaction open for its lifetime and keeps its work
 * only on Commit, on the suite's PERMITS database. init gives each slot a fresh database with a
 * GuardTest table, and cleanup closes the connection before the database. The static run template
 * plays one Scenario with any guard factory and insert function. endsAsTold uses it through the
 * program's TCvSQLDatabase and bareConnectionEndsAsTold through a plain QSqlDatabase, both against
 * the same expected rows. The later slots cover commits after failed statements and a connection
 * closed under a guard.
 */
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <memory>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The scope-guarded transaction, on both back ends.
class TestTransaction : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Held apart from m_db so cleanup can close the connection first.
    std::unique_ptr<TCvSQLDatabase> m_conn;

    void insert(const QString& name)
    {
        m_conn->ExecSQL(QStringLiteral("INSERT INTO GuardTest (Name) VALUES (?)"), {name});
    }

    QStringList names()
    {
        // ORDER BY makes the result comparable with the expected lists, which are written in name
        // order.
        QSqlQuery query = m_conn->Execute(QStringLiteral("SELECT Name FROM GuardTest ORDER BY Name"), {}, true);
        QStringList result;
        while (query.next())
            result << query.value(0).toString();
        return result;
    }

public:
    // Each value names how one transaction, or an outer and inner pair, ends.
    enum Scenario
    {
        Committed,
        LeftUncommitted,
        ExceptionPassed,
        InnerRolledBackOuterCommitted,
        InnerCommittedOuterRolledBack,
    };
    // Q_ENUM makes the type known to Qt's meta-object system, so a QTest data column can carry it.
    Q_ENUM(Scenario)

    // Plays a scenario with guards from makeGuard and rows written by insert.
    template <typename MakeGuard, typename Insert>
    static void run(Scenario scenario, MakeGuard makeGuard, Insert insert)
    {
        // makeGuard must return an owning pointer, so each guard ends with its block or with the
        // unwinding of a throw, and that end decides what is kept.
        switch (scenario) {
        case Committed: {
            auto transaction = makeGuard();
            insert("a");
            transaction->Commit();
            QVERIFY(!transaction->Active());
            break;
        }
        case LeftUncommitted: {
            // The guard is destroyed at break without a commit; the expected empty list shows that
            // this ends in a rollback.
            auto transaction = makeGuard();
            insert("a");
            QVERIFY(transaction->Active());
            break;
        }
        case ExceptionPassed:
            try {
                auto transaction = makeGuard();
                insert("a");
                // Unwinding destroys the guard before the catch body runs, so the rollback happens
                // during the throw.
                throw EDatabaseError(QStringLiteral("in the middle"));
            } catch (const EDatabaseError&) {
            }
            break;
        case InnerRolledBackOuterCommitted: {
            auto outer = makeGuard();
            insert("a");
            try {
                // The inner guard, begun while outer is active, must undo only b: afterwards outer
                // still holds a, takes c and commits both, giving a and c.
                auto inner = makeGuard();
                insert("b");
                throw EDatabaseError(QStringLiteral("in the middle"));
            } catch (const EDatabaseError&) {
            }
            QVERIFY(outer->Active());
            insert("c"); // the outer transaction goes on
            outer->Commit();
            break;
        }
        case InnerCommittedOuterRolledBack: {
            auto outer = makeGuard();
            insert("a");
            {
                // The inner commit does not make b last: when outer goes without a commit it takes
                // a and b alike, so nothing is kept.
                auto inner = makeGuard();
                insert("b");
                inner->Commit();
            }
            QVERIFY(outer->Active());
            break;
        }
        }
    }

private slots:
    void init()
    {
        // init runs before every slot and every data row, so each starts on an empty database.
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        // The dialect expands %TEXT% into the back end's own text type.
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE GuardTest (Name %TEXT%)")));
    }
    void cleanup()
    {
        // The connection goes before the database it points at.
        m_conn.reset();
        m_db.reset();
    }

    void endsAsTold_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("committed") << Committed << QStringList{QStringLiteral("a")};
        QTest::newRow("left without a commit") << LeftUncommitted << QStringList();
        QTest::newRow("an exception passes") << ExceptionPassed << QStringList();
        QTest::newRow("inner rolled back, outer committed")
            << InnerRolledBackOuterCommitted << QStringList{QStringLiteral("a"), QStringLiteral("c")};
        QTest::newRow("inner committed, outer rolled back") << InnerCommittedOuterRolledBack << QStringList();
    }
    void endsAsTold()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, kept);
        // Guards are heap objects so run can end them by scope, and the inserts go through m_conn,
        // the connection the guard wraps.
        run(
            scenario, [this] { return std::make_unique<TCvTransaction>(*m_conn); },
            [this](const char* name) { insert(QLatin1String(name)); });
        // Whatever the scenario, the connection must be out of every transaction once all guards
        // are gone.
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(names(), kept);
    }

    // The same on a bare Qt connection, as setup works.
    void bareConnectionEndsAsTold_data() { endsAsTold_data(); }
    void bareConnectionEndsAsTold()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, kept);
        // A second connection to the same catalog; names() reads through m_conn, so it sees only
        // what the bare connection committed.
        TCvScopedConnection bare(m_db->ConnectionString(QStringLiteral("PERMITS")));
        QSqlDatabase& db = bare.db();
        run(
            scenario, [&db] { return std::make_unique<TCvTransaction>(db); },
            [&db](const char* name) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("INSERT INTO GuardTest (Name) VALUES (?)"));
                query.addBindValue(QLatin1String(name));
                // A failed insert becomes the exception the scenarios catch, the way ExecSQL
                // reports failures.
                if (!query.exec())
                    throw EDatabaseError(query.lastError().text());
            });
        QCOMPARE(names(), kept);
        // The connection is out of every transaction: a new one begins afresh.
        TCvTransaction later(db);
        later.Commit();
    }

    // A statement that failed ended the transaction under the guard (PostgreSQL aborts it; on SQLite
    // the statement rolls it back): the guard's commit is a failure, and nothing of it is kept.
    void bareCommitAfterAFailedStatementFails()
    {
        // A NOT NULL violation aborts a PostgreSQL transaction by itself, while SQLite needs the
        // OR ROLLBACK conflict clause to roll the whole transaction back.
        const bool postgres = TTestDatabase::Backend() == TCvProvider::PostgreSQL;
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE GuardStrict (Name %TEXT% NOT NULL)")));
        TCvScopedConnection bare(m_db->ConnectionString(QStringLiteral("PERMITS")));
        QSqlDatabase& db = bare.db();
        {
            TCvTransaction transaction(db);
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("INSERT INTO GuardTest (Name) VALUES ('a')")));
            QVERIFY(!query.exec(postgres ? QStringLiteral("INSERT INTO GuardStrict (Name) VALUES (NULL)")
                                         : QStringLiteral("INSERT OR ROLLBACK INTO GuardStrict (Name) VALUES (NULL)")));
            // The guard must throw on Commit rather than report a save, and must be inactive
            // afterwards.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, transaction.Commit());
            QVERIFY(!transaction.Active());
        }
        // Row a, written before the failure, is gone as well, since the whole transaction ended.
        QCOMPARE(names(), QStringList());
        // A fresh transaction on the same bare connection works and keeps its row, so the failure
        // left the connection usable.
        TCvTransaction later(db);
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO GuardTest (Name) VALUES ('b')")));
        later.Commit();
        QCOMPARE(names(), QStringList{QStringLiteral("b")});
    }

    // The program's own session: a failure caught inside the transaction has ended it on the server,
    // so its commit is a failure too, never a save that did not happen.
    void commitAfterAFailedStatementFails()
    {
        const bool postgres = TTestDatabase::Backend() == TCvProvider::PostgreSQL;
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE GuardStrict (Name %TEXT% NOT NULL)")));
        {
            TCvTransaction transaction(*m_conn);
            insert(QStringLiteral("a"));
            // ExecSQL throws on the failing insert, and the exception is caught inside the guard's
            // scope before the commit is tried.
            QVERIFY_THROWS_EXCEPTION(
                EDatabaseError,
                m_conn->ExecSQL(postgres ? QStringLiteral("INSERT INTO GuardStrict (Name) VALUES (NULL)")
                                         : QStringLiteral("INSERT OR ROLLBACK INTO GuardStrict (Name) VALUES (NULL)")));
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, transaction.Commit());
        }
        QCOMPARE(names(), QStringList());
        TCvTransaction later(*m_conn);
        insert(QStringLiteral("b"));
        later.Commit();
        QCOMPARE(names(), QStringList{QStringLiteral("b")});
    }

    // A connection closed under a guard takes the transaction with it; the guard then does nothing.
    void closedConnectionEndsTheGuard()
    {
        {
            TCvTransaction transaction(*m_conn);
            insert(QStringLiteral("a"));
            m_conn->Disconnect();
            QVERIFY(!transaction.Active());
        }
        // Row a went with the closed connection, as it was never committed.
        QCOMPARE(names(), QStringList());
        TCvTransaction later(*m_conn); // the connection takes new work
        insert(QStringLiteral("b"));
        later.Commit();
        QCOMPARE(names(), QStringList{QStringLiteral("b")});
    }
};

PR_TEST_GUILESS_MAIN(TestTransaction)
#include "tst_db_transaction.moc"
