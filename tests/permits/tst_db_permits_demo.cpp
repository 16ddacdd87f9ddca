/*
 * Checks the demo data on a freshly built suite of databases: the permits it writes, their detail
 * rows, their holders and the next permit number it leaves behind. initTestCase runs once. It
 * builds the suite, adds one name-index person and fills the demo data, and only then connects
 * m_permits to the PERMITS database. Every test reads through that one connection, mostly with
 * count, and writes nothing to PERMITS. m_db must outlive m_permits, because the permits connect
 * string comes from it.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "CvUniqueID.h"
#include "SuiteDemoData.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>

// The demo installation's permits, on both back ends: enough of every kind to try the program on.
class TestDbPermitsDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Connection to the PERMITS database of the suite. It is shared by every test and opened after
    // the demo data is in.
    std::unique_ptr<TCvSQLDatabase> m_permits;

    // Runs a single-value query on the permits connection and reads the value as an int.
    int count(const QString& sql) { return QueryScalar(m_permits.get(), sql).toInt(); }

private slots:
    // The person must be inserted before Fill so that demo permits can point at DEMO-MNI-1, which
    // holdersExistOrCarryTheirNameOnly later looks for. Fill reports failure by throwing, so the
    // catch turns the throw into a test failure that carries its message.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        // A person of the name index, so that permits are tied to persons that exist.
        TCvSQLDatabase mni;
        mni.SetConnectString(m_db->ConnectionString(QStringLiteral("MNI")));
        mni.ExecSQL(
            QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME) VALUES (?, 'DEMO-MNI-1', 'ROE', 'ANN')"),
            {NewUniqueKey()});
        try {
            TSuiteDemoData(m_db->BaseConnectionString()).Fill();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        // Opened only once the data is filled, so that every test reads the finished demo set.
        m_permits = std::make_unique<TCvSQLDatabase>();
        m_permits->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
    }

    // The permits connection is dropped before the database object that supplied its connect
    // string.
    void cleanupTestCase()
    {
        m_permits.reset();
        m_db.reset();
    }

    void everyTypeInEveryStatus()
    {
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")) >= 1001);
        // The derived table yields one row per distinct type/status pair, so its row count is the
        // number of kinds present.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT PERMITTYPE, PERMITSTATUS FROM PERMITS) Kinds")),
            25);
        // The count of distinct numbers equals the count of rows only when no permit number
        // repeats.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT PERMITNO) FROM PERMITS")),
                 count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")));
        // Each of the three states of NoExpiration must occur at least once, and the failing
        // condition's own text is the failure message.
        for (const char* flag : {"NoExpiration = 0", "NoExpiration = 1", "NoExpiration IS NULL"})
            QVERIFY2(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE ") + QLatin1String(flag)) > 0, flag);
        // Approved permits past their date, which turn Expired when they are opened.
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE PERMITSTATUS = 1 AND NoExpiration = 0 "
                                     "AND EXPIREDATE < GETDATE()")) > 0);
    }

    void everyPermitHasItsTypeRow()
    {
        // For each type code paired with its detail table, the query counts permits of that type
        // that have no detail row matching both the key and the number. That count must be zero.
        for (const auto& [type, table] :
             {std::pair{"AD", "ADULTENT"}, std::pair{"BI", "BICYCLES"}, std::pair{"CH", "CONCEALED"},
              std::pair{"TC", "TAXICABS"}, std::pair{"WP", "WEAPONS"}})
            QVERIFY2(
                count(QStringLiteral("SELECT COUNT(*) FROM PERMITS P WHERE P.PERMITTYPE = '%1' AND NOT EXISTS "
                                     "(SELECT 1 FROM %2 D WHERE D.PermitKey = P.UNIQUEKEY AND D.PermitNo = P.PERMITNO)")
                          .arg(QLatin1String(type), QLatin1String(table))) == 0,
                type);
    }

    void holdersExistOrCarryTheirNameOnly()
    {
        // MNI..MNI names the MNI table in the MNI database, so holders are checked across
        // databases: each non-null MNINO must match some person's ECSOID.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS P WHERE P.MNINO IS NOT NULL AND NOT EXISTS "
                                      "(SELECT 1 FROM MNI..MNI M WHERE M.ECSOID = P.MNINO)")),
                 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE MNINO = 'DEMO-MNI-1' AND LNAME = 'ROE'")) > 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE MNINO IS NULL")) > 0);

        // The data set returned by CreateDataSet is owned here and freed when the test ends.
        std::unique_ptr<TCvMSQuery> names(m_permits->CreateDataSet());
        names->SetSQLText(QStringLiteral("SELECT DISTINCT LNAME FROM PERMITS WHERE MNINO IS NULL"));
        names->Open();
        // The three flags are ORed over all distinct names, so each kind only has to appear once
        // among the nameless holders.
        bool quoted = false, mixedCase = false, missing = false;
        for (names->First(); !names->Eof(); names->Next()) {
            const TField& name = names->FieldByName(QStringLiteral("LNAME"));
            missing = missing || name.IsNull();
            quoted = quoted || name.AsString().contains(QLatin1Char('\''));
            mixedCase = mixedCase || name.AsString() != name.AsString().toUpper();
        }
        QVERIFY(quoted);
        QVERIFY(mixedCase);
        QVERIFY(missing);
    }

    void newNumbersContinueTheSeries()
    {
        // ServerKey and NextNumber start empty, and the call fills NextNumber into this same map,
        // which is read back below.
        QVariantMap params{{QStringLiteral("NumberType"), QStringLiteral("PMT")},
                           {QStringLiteral("Agency"), QStringLiteral("XY")},
                           {QStringLiteral("ServerKey"), QString()},
                           {QStringLiteral("NextNumber"), QString()}};
        TCvSQLDatabase cfg;
        cfg.SetConnectString(m_db->ConnectionString(QStringLiteral("CFG")));
        // A return value of 0 is what the test takes as a successful call.
        QCOMPARE(TCvStoredRoutines::Call(QStringLiteral("cvsp_GetNextNumber"), cfg.Db(), params).toInt(), 0);
        // The series is agency, two-digit year and number type. With the clock in 2026 it reads
        // XY26PMT.
        const QString series =
            QStringLiteral("XY%1PMT").arg(TCvClock::Instance().Today().year() % 100, 2, 10, QLatin1Char('0'));
        // Counts the permits already numbered in this series: LIKE 'XY26PMT%' for 2026.
        const int used =
            QueryScalar(m_permits.get(), QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE PERMITNO LIKE :Series"),
                        {QVariant(series + QLatin1Char('%'))})
                .toInt();
        // The next number is the count plus one, zero-padded to six digits. With 416 numbers used
        // it is XY26PMT000417. This holds only if the series has no gaps.
        QCOMPARE(params.value(QStringLiteral("NextNumber")).toString(),
                 series + QStringLiteral("%1").arg(used + 1, 6, 10, QLatin1Char('0')));
    }
};

PR_TEST_GUILESS_MAIN(TestDbPermitsDemo)
#include "tst_db_permits_demo.moc"
