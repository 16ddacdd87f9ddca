/*
 * Tests TdtmAccess against a database built by TLoginTestData: how stored level codes are read,
 * the agency rule set by AllowAllAgencyAccess, the agency read from report numbers, and the
 * permission cache chosen by PermissionCaching. Every test calls createAccess for fresh data and a
 * fresh access object, with one linked user and one unlinked user. cleanup drops the access object
 * before the data. Levels come back as the codes FA, LA and XX, and XX is the answer whenever no
 * level applies.
 */
#include "dmAccess.h"
#include "LoginTestData.h"
#include "TestMain.h"
#include "UserAccessHelper.h"

#include <QtTest>

// Access levels: stored codes, the agency rule, report-number agencies and the permission cache,
// on both back ends.
class TestDBAccessLevels : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Built last in createAccess, after the ini and users exist; whether it caches what it reads
    // depends on that ini, as caching() shows.
    std::unique_ptr<TdtmAccess> m_access;

    // CLERK (1001) of agency XY; NOLINK has no employee.
    void createAccess(const QString& extraIni = QString())
    {
        // Each call replaces the previous data set; extraIni goes to Create, which the agency and
        // caching tests use to set [UserAccess] keys.
        m_data = std::make_unique<TLoginTestData>();
        // A failure returns only from this helper, with the data's own error text as the message.
        QVERIFY2(m_data->Create(extraIni), qPrintable(m_data->Error()));
        m_data->AddEmployee(QStringLiteral("1001"), QStringLiteral("Mary"), QString(), QStringLiteral("Clerk"),
                            QStringLiteral("XY"));
        m_data->AddUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QString());
        m_data->AddUser(QStringLiteral("NOLINK"), QString(), QString());
        m_access = std::make_unique<TdtmAccess>();
    }

    // Suite and module are passed as "kesmo" and "Permits" while rows hold KESMO and PERMITS, so
    // every lookup through this helper also depends on those matching without regard to case.
    QString level(const QString& section, const QString& user = QStringLiteral("CLERK"))
    {
        return m_access->GetAccessLevel(user, QStringLiteral("kesmo"), QStringLiteral("Permits"), section);
    }

    // Changes the level of every row for the section, whoever it belongs to; caching uses it to
    // alter a level behind the access object.
    void setLevel(const QString& section, const QString& value)
    {
        m_data->Exec(QStringLiteral("USERACCESS"), QStringLiteral("UPDATE AccessV4 SET LEVEL = ? WHERE SECTION = ?"),
                     {value, section});
    }

private slots:
    void cleanup()
    {
        m_access.reset();
        m_data.reset();
        // Cleared so each test starts with no program file name set.
        TCvSystemInfo::SetProgramFileName(QString());
    }

    // stored is a QVariant so a SQL NULL can be inserted; blank, null and missing rows all read as
    // XX, while "fa " reads as FA, so the code is trimmed and upper-cased.
    void storedLevels_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << QVariant(QStringLiteral("FA")) << "RUN"
                              << "FA";
        QTest::newRow("lower case with blank") << QVariant(QStringLiteral("fa ")) << "RUN"
                                               << "FA";
        QTest::newRow("limited") << QVariant(QStringLiteral("LA")) << "RUN"
                                 << "LA";
        QTest::newRow("asked in mixed case") << QVariant(QStringLiteral("FA")) << "Run"
                                             << "FA";
        QTest::newRow("mixed-case section stored in capitals") << QVariant(QStringLiteral("LA")) << "DeleteMNILink"
                                                               << "LA";
        QTest::newRow("blank level") << QVariant(QStringLiteral("  ")) << "RUN"
                                     << "XX";
        QTest::newRow("null level") << QVariant() << "RUN"
                                    << "XX";
        QTest::newRow("no row for the section") << QVariant(QStringLiteral("FA")) << "DELETE"
                                                << "XX";
    }
    void storedLevels()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        createAccess();
        // The section is stored upper-cased, e.g. DeleteMNILink as DELETEMNILINK, so the
        // mixed-case rows show that the lookup ignores case; DELETE stores its row under RUN, so
        // nothing exists for the section asked.
        const QString section =
            asked.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0 ? QStringLiteral("RUN") : asked.toUpper();
        m_data->Exec(QStringLiteral("USERACCESS"),
                     QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) "
                                    "VALUES (?, 'KESMO', 'PERMITS', ?, ?, '1001')"),
                     {NewUniqueKey(), section, stored});
        QCOMPARE(level(asked), expected);
        // Also checks the code-to-enum mapping: FA to salFull, LA to salLimited, and anything
        // else, here XX, to salNone.
        QCOMPARE(AccessLevelFromCode(expected), expected == QLatin1String("FA")   ? salFull
                                                : expected == QLatin1String("LA") ? salLimited
                                                                                  : salNone);
    }

    void usersWithoutRights()
    {
        createAccess();
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("RUN"), QStringLiteral("FA"));
        // The grant belongs to employee 1001, so an empty name, the unlinked NOLINK and the
        // unknown NOBODY all get XX.
        QCOMPARE(level(QStringLiteral("RUN"), QString()), QStringLiteral("XX"));
        QCOMPARE(level(QStringLiteral("RUN"), QStringLiteral("NOLINK")), QStringLiteral("XX"));
        QCOMPARE(level(QStringLiteral("RUN"), QStringLiteral("NOBODY")), QStringLiteral("XX"));
        // The user name is matched after trimming and without regard to case: " clerk " finds
        // 1001.
        QCOMPARE(m_access->GetLoginPERNO(QStringLiteral(" clerk ")), QStringLiteral("1001"));
        QCOMPARE(m_access->GetLoginPERNO(QStringLiteral("NOLINK")), QString());
        QCOMPARE(AccessLevelCode(salNone), QStringLiteral("XX"));
    }

    // With AllowAllAgencyAccess on, the stored level is returned for any agency. With it off,
    // another agency's record lowers FA to LA, while LA and XX pass unchanged. The own agency XY
    // matches in any case, and an empty or blank agency leaves the level as stored.
    void agencyRule_data()
    {
        QTest::addColumn<bool>("allowAll");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all allowed, other agency") << true << "FA"
                                                   << "AB"
                                                   << "FA";
        QTest::newRow("own agency") << false << "FA"
                                    << "XY"
                                    << "FA";
        QTest::newRow("own agency, lower case") << false << "FA"
                                                << "xy"
                                                << "FA";
        QTest::newRow("other agency, full") << false << "FA"
                                            << "AB"
                                            << "LA";
        QTest::newRow("other agency, limited") << false << "LA"
                                               << "AB"
                                               << "LA";
        QTest::newRow("other agency, none") << false << "XX"
                                            << "AB"
                                            << "XX";
        QTest::newRow("record without agency") << false << "FA"
                                               << ""
                                               << "FA";
        QTest::newRow("blank agency") << false << "FA"
                                      << "  "
                                      << "FA";
    }
    void agencyRule()
    {
        QFETCH(bool, allowAll);
        QFETCH(QString, stored);
        QFETCH(QString, agency);
        QFETCH(QString, expected);
        // The setting is written as 1 or 0 and read back before the level is asked.
        createAccess(QStringLiteral("[UserAccess]\nAllowAllAgencyAccess=%1\n").arg(int(allowAll)));
        QCOMPARE(m_access->AllowAllAgencyAccess(), allowAll);
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("RUN"), stored);
        QCOMPARE(m_access->GetAccessLevelByAgency(QStringLiteral("CLERK"), QStringLiteral("KESMO"),
                                                  QStringLiteral("PERMITS"), QStringLiteral("Run"), agency),
                 expected);
    }

    // The leading letters of the number are taken as its agency: AB and ABCD are other agencies
    // and cut FA to LA, XY is the user's own, and with five letters, none or a blank number no
    // agency applies and FA stands.
    void reportNumberAgency_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own agency") << "XY26PMT000001"
                                    << "FA";
        QTest::newRow("other agency") << "AB26PMT000001"
                                      << "LA";
        QTest::newRow("four-letter agency") << "ABCD26PMT000001"
                                            << "LA";
        QTest::newRow("five letters: no agency") << "ABCDE26PMT000001"
                                                 << "FA";
        QTest::newRow("no letters") << "26PMT000001"
                                    << "FA";
        QTest::newRow("empty number") << " "
                                      << "FA";
    }
    void reportNumberAgency()
    {
        QFETCH(QString, number);
        QFETCH(QString, expected);
        // Agency access is turned off, so only the agency in the report number decides between FA
        // and LA.
        createAccess(QStringLiteral("[UserAccess]\nAllowAllAgencyAccess=0\n"));
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("DELETE"), QStringLiteral("FA"));
        QCOMPARE(m_access->GetAccessLevelByReportNumber(QStringLiteral("CLERK"), QStringLiteral("KESMO"),
                                                        QStringLiteral("PERMITS"), QStringLiteral("DELETE"), number),
                 expected);
    }

    // Caching is on unless PermissionCaching reads as the integer 0; a value that is not an
    // integer, such as False, leaves it on.
    void caching_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("cached");
        QTest::newRow("default") << "" << true;
        QTest::newRow("on") << "[UserAccess]\nPermissionCaching=1\n" << true;
        QTest::newRow("off") << "[UserAccess]\nPermissionCaching=0\n" << false;
        QTest::newRow("not an integer") << "[UserAccess]\nPermissionCaching=False\n" << true;
    }
    void caching()
    {
        QFETCH(QString, setting);
        QFETCH(bool, cached);
        createAccess(setting);
        // The cache shows up as the helper's dynamic type being TUserAccessCachingHelper.
        QCOMPARE(dynamic_cast<TUserAccessCachingHelper*>(m_access->UserAccessHelper()) != nullptr, cached);

        m_data->Grant(QStringLiteral("1001"), QStringLiteral("RUN"), QStringLiteral("FA"));
        QCOMPARE(level(QStringLiteral("RUN")), QStringLiteral("FA"));
        // TAXICAB is read before any grant exists, so a caching helper holds its XX.
        QCOMPARE(level(QStringLiteral("TAXICAB")), QStringLiteral("XX"));
        // Both changes go straight to the database, behind the access object.
        setLevel(QStringLiteral("RUN"), QStringLiteral("LA"));
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("TAXICAB"), QStringLiteral("FA"));
        // With the cache, what was read stays as read, "XX" included.
        QCOMPARE(level(QStringLiteral("RUN")), cached ? QStringLiteral("FA") : QStringLiteral("LA"));
        QCOMPARE(level(QStringLiteral("TAXICAB")), cached ? QStringLiteral("XX") : QStringLiteral("FA"));

        // An unlinked user is asked again, so a link added later is found.
        m_data->Grant(QStringLiteral("2002"), QStringLiteral("RUN"), QStringLiteral("FA"));
        // The grant for 2002 exists before NOLINK is linked to it; unlinked, NOLINK still gets XX.
        QCOMPARE(level(QStringLiteral("RUN"), QStringLiteral("NOLINK")), QStringLiteral("XX"));
        m_data->Exec(QStringLiteral("EMPMAST"),
                     QStringLiteral("UPDATE Users SET PerNo = '2002' WHERE UserName = 'NOLINK'"));
        QCOMPARE(m_access->GetLoginPERNO(QStringLiteral("NOLINK")), QStringLiteral("2002"));
        // A linked user is remembered.
        m_data->Exec(QStringLiteral("EMPMAST"),
                     QStringLiteral("UPDATE Users SET PerNo = '3003' WHERE UserName = 'NOLINK'"));
        // With caching 2002 is still returned after the change to 3003; without it the new 3003 is
        // read.
        QCOMPARE(m_access->GetLoginPERNO(QStringLiteral("NOLINK")),
                 cached ? QStringLiteral("2002") : QStringLiteral("3003"));

        if (auto* cache = dynamic_cast<TUserAccessCachingHelper*>(m_access->UserAccessHelper())) {
            // Clearing drops the held levels, so RUN now reads the LA written by setLevel.
            cache->ClearCache();
            QCOMPARE(level(QStringLiteral("RUN")), QStringLiteral("LA"));
        }
    }

    void juvenileRightAfterLogin()
    {
        createAccess();
        // The VIEWJUV grant is stored in lower case under ALL_APPS and still counts.
        m_data->Grant(QStringLiteral("1001"), QStringLiteral("VIEWJUV"), QStringLiteral("fa"),
                      QStringLiteral("ALL_APPS"));
        // CanViewJuvenileInfo follows the user set by SetUserName: false for the unlinked NOLINK,
        // true for CLERK, and false again after Logout.
        m_access->SetUserName(QStringLiteral("NOLINK"), true);
        QVERIFY(!m_access->CanViewJuvenileInfo());
        m_access->SetUserName(QStringLiteral("CLERK"), true);
        QVERIFY(m_access->CanViewJuvenileInfo());
        m_access->Logout();
        QVERIFY(!m_access->CanViewJuvenileInfo());
    }
};

PR_TEST_GUILESS_MAIN(TestDBAccessLevels)
#include "tst_db_accesslevels.moc"
