#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

// The scope-guarded transaction, on both back ends.
class TestTransaction : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;

    void insert(const QString& name)
    {
        m_conn->ExecSQL(QStringLiteral("INSERT INTO GuardTest (Name) VALUES (?)"), {name});
    }

    QStringList names()
    {
        QSqlQuery query = m_conn->Execute(QStringLiteral("SELECT Name FROM GuardTest ORDER BY Name"), {}, true);
        QStringList result;
        while (query.next())
            result << query.value(0).toString();
        return result;
    }

public:
    enum Scenario
    {
        Committed,
        LeftUncommitted,
        ExceptionPassed,
        InnerRolledBackOuterCommitted,
        InnerCommittedOuterRolledBack,
    };
    Q_ENUM(Scenario)

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE GuardTest (Name %TEXT%)")));
    }
    void cleanup()
    {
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
        switch (scenario) {
        case Committed: {
            TCvTransaction transaction(*m_conn);
            insert(QStringLiteral("a"));
            transaction.Commit();
            QVERIFY(!transaction.Active());
            break;
        }
        case LeftUncommitted: {
            TCvTransaction transaction(*m_conn);
            insert(QStringLiteral("a"));
            QVERIFY(transaction.Active());
            break;
        }
        case ExceptionPassed:
            try {
                TCvTransaction transaction(*m_conn);
                insert(QStringLiteral("a"));
                throw EDatabaseError(QStringLiteral("in the middle"));
            } catch (const EDatabaseError&) {
            }
            break;
        case InnerRolledBackOuterCommitted: {
            TCvTransaction outer(*m_conn);
            insert(QStringLiteral("a"));
            try {
                TCvTransaction inner(*m_conn);
                insert(QStringLiteral("b"));
                throw EDatabaseError(QStringLiteral("in the middle"));
            } catch (const EDatabaseError&) {
            }
            QVERIFY(outer.Active());
            insert(QStringLiteral("c")); // the outer transaction goes on
            outer.Commit();
            break;
        }
        case InnerCommittedOuterRolledBack: {
            TCvTransaction outer(*m_conn);
            insert(QStringLiteral("a"));
            {
                TCvTransaction inner(*m_conn);
                insert(QStringLiteral("b"));
                inner.Commit();
            }
            QVERIFY(m_conn->InTransaction());
            break;
        }
        }
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(names(), kept);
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
        QCOMPARE(names(), QStringList());
        TCvTransaction later(*m_conn); // the connection takes new work
        insert(QStringLiteral("b"));
        later.Commit();
        QCOMPARE(names(), QStringList{QStringLiteral("b")});
    }
};

PR_TEST_GUILESS_MAIN(TestTransaction)
#include "tst_db_transaction.moc"
