/*
 * Builds a fresh test database before each test function and drives the configuration module
 * through agency lookups, next numbers, shared settings, the logo, server keys, installation
 * rules, code tables, divisions and the login file. init seeds two agencies, three employees with
 * matching users, a settings file, a program folder, scripted prompts and a fixed clock; cleanup
 * takes them down again. Each test reaches the module directly or through the free functions and
 * globals that read the global dtmMastCfg, so createModule must run before those calls. Tests that
 * log in do so before createModule. Most tests also check how many message boxes the scripted
 * prompts captured.
 */
#include "CvApplication.h"
#include "CvClock.h"
#include "CvConnectionString.h"
#include "CvDataSetModel.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvServerFunctions.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "dmAccess.h"
#include "dmMastCfg.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <latch>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QtTest>

// The suite configuration module on both back ends: the user's agency, next numbers, shared
// settings, the logo and the rules of a mobile installation.
class TestMastCfg : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // The test's own connection to the CFG catalog, separate from any module's connection, used to
    // seed rows and to count what the module wrote.
    std::unique_ptr<TCvSQLDatabase> m_cfg;
    // Captures message boxes instead of showing them; tests read its messages to check what the
    // module reported to the user.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Installed as the TCvClock instance in init, so code that asks that clock gets a set time.
    std::unique_ptr<TCvFixedClock> m_clock;
    // Owned here while the global dtmAccess points at it; cleanup clears the global before this is
    // reset.
    std::unique_ptr<TdtmAccess> m_access;
    // Owned here while the global dtmMastCfg points at it; replaced by each call of createModule.
    std::unique_ptr<TdtmMastCfg> m_module;

    // Opens a new connection to the named catalog of the test database and hands ownership to the
    // caller, who closes it by dropping the pointer.
    std::unique_ptr<TCvSQLDatabase> connect(const char* catalog)
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(QLatin1String(catalog)));
        conn->Connect();
        return conn;
    }

    // The folder that holds the program file named in init, and where installationRules writes
    // Brintel.ini.
    QString programFolder() const { return QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP")); }

    // Replaces any earlier module and repoints dtmMastCfg, so free functions such as
    // GetPrimaryAgencyInfo and the geo and area-code globals follow the newest module.
    TdtmMastCfg* createModule()
    {
        m_module = std::make_unique<TdtmMastCfg>();
        dtmMastCfg = m_module.get();
        return m_module.get();
    }

    // The server access module with a user logged in (none for an empty name).
    void logIn(const QString& userName)
    {
        m_access = std::make_unique<TdtmAccess>();
        dtmAccess = m_access.get();
        // With an empty name the access module still exists, but no user is set, so lookups fall
        // back to the primary agency.
        if (!userName.isEmpty())
            m_access->SetUserName(userName, false);
    }

    // Runs a scalar query on the test's own connection; a NULL or non-numeric answer converts to
    // 0.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return QueryScalar(m_cfg.get(), sql, values).toInt();
    }

    // The key is derived from the agency key, e.g. "agency-xy" gives "logo-agency-xy", so each
    // agency can get one logo row per test.
    void insertLogo(const QString& agencyKey, const QByteArray& bytes)
    {
        m_cfg->ExecSQL(QStringLiteral("INSERT INTO CFGLOGO (UniqueKey, AGENCY, AgencyLogo) VALUES (?, ?, ?)"),
                       {QString(QStringLiteral("logo-") + agencyKey), agencyKey, bytes});
    }

private slots:
    // Qt calls this before every test function and before every data row, so each case starts from
    // a new suite with the same rows.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        // Stops the test with the database's own error text if the suite cannot be built.
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        // SRV-7 is the server key that the refused-number message reports, rather than an agency's
        // ServerKey column.
        m_db->WriteSettingsFile(QStringLiteral("[Server]\nServerKey=SRV-7\n"));
        QDir().mkpath(programFolder());
        TCvSystemInfo::SetProgramFileName(QDir(programFolder()).filePath(QStringLiteral("Permits")));
        m_prompts = std::make_unique<TScriptedPrompts>();
        // Seeds the clock with 2026-03-02 09:30; nextNumbersAreConsecutiveForTheUsersAgency moves
        // it to the current year and restores it afterwards.
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
        TCvClock::SetInstance(m_clock.get());
        // This title appears in the refused-number message as "Could not obtain next number for
        // Permits & Registration."
        TCvApplication::SetTitle(QStringLiteral("Permits & Registration"));

        m_cfg = connect("CFG");
        // PRIMARY is quoted because it is a reserved word in SQL.
        const QString agency = QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, "
                                              "\"PRIMARY\", ORG_STATEA, Pop_Served, ServerKey) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // XY is the primary agency and has a NULL population, which GetPrimaryAgencyInfo reports
        // as "0".
        m_cfg->ExecSQL(agency, {QStringLiteral("agency-xy"), QStringLiteral("XY"),
                                QStringLiteral("Demo County Sheriff's Office"), 1, QStringLiteral("TX"), QVariant(),
                                QStringLiteral("KEYXY")});
        // AB is not primary and has a population of 12500; its server key KEYAB is what serverKeys
        // expects for "ab".
        m_cfg->ExecSQL(agency,
                       {QStringLiteral("agency-ab"), QStringLiteral("AB"), QStringLiteral("Abbot Police Department"), 0,
                        QStringLiteral("OK"), 12500, QStringLiteral("KEYAB")});

        // Local connection, closed when init returns.
        const auto empMast = connect("EMPMAST");
        const QString employee = QStringLiteral(
            "INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, PrimaryAgency, DIVISION) VALUES (?, ?, ?, ?, ?)");
        const QString user = QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo) VALUES (?, ?, ?)");
        // The clerk's agency is stored in lower case; agencies match without regard to case.
        const QVariantList people[] = {
            {QStringLiteral("CLERK"), QStringLiteral("100"), QStringLiteral("ab"), QStringLiteral("division-1")},
            {QStringLiteral("STRAY"), QStringLiteral("200"), QStringLiteral("ZZ"), QVariant()},
            {QStringLiteral("PLAIN"), QStringLiteral("300"), QVariant(), QVariant()},
        };
        // Each person becomes an employee row and a user row linked by PERNO, e.g. CLERK gives
        // "emp-100" and "user-100"; STRAY's agency ZZ has no CFGAGNCY row and PLAIN has no agency
        // at all.
        for (const QVariantList& person : people) {
            const QString perNo = person[1].toString();
            empMast->ExecSQL(employee,
                             {QString(QStringLiteral("emp-") + perNo), perNo, person[0], person[2], person[3]});
            empMast->ExecSQL(user, {QString(QStringLiteral("user-") + perNo), person[0], perNo});
        }
    }

    // The globals are cleared before the objects they point to are freed, and the clock instance
    // is unset before the clock is destroyed, so neither points at freed memory between tests.
    void cleanup()
    {
        dtmMastCfg = nullptr;
        dtmAccess = nullptr;
        m_module.reset();
        m_access.reset();
        m_cfg.reset();
        m_db.reset();
        TCvClock::SetInstance(nullptr);
        m_clock.reset();
        m_prompts.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    // Columns are the user to log in (empty for none), the keyword asked for and the answer;
    // "XXXX" is the answer for an unknown keyword and for a user whose agency has no row.
    void primaryAgencyInfo_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no user: the primary agency") << ""
                                                     << "NAME"
                                                     << "Demo County Sheriff's Office";
        QTest::newRow("keyword in any case") << ""
                                             << "name"
                                             << "Demo County Sheriff's Office";
        QTest::newRow("STATE is the abbreviated state") << ""
                                                        << "STATE"
                                                        << "TX";
        QTest::newRow("ORG_STATEA") << ""
                                    << "ORG_STATEA"
                                    << "TX";
        QTest::newRow("population null") << ""
                                         << "POPULATION"
                                         << "0";
        QTest::newRow("unknown keyword") << ""
                                         << "NOSUCH"
                                         << "XXXX";
        QTest::newRow("the user's agency") << "CLERK"
                                           << "ABBREV"
                                           << "AB";
        QTest::newRow("the user's population") << "CLERK"
                                               << "POPULATION"
                                               << "12500";
        QTest::newRow("user without an agency") << "PLAIN"
                                                << "ABBREV"
                                                << "XY";
        QTest::newRow("user's agency has no row") << "STRAY"
                                                  << "NAME"
                                                  << "XXXX";
    }
    void primaryAgencyInfo()
    {
        QFETCH(QString, user);
        QFETCH(QString, keyword);
        QFETCH(QString, expected);
        QCOMPARE(GetPrimaryAgencyInfo(keyword), QStringLiteral("XXXX")); // no module yet
        logIn(user);
        createModule();
        // The lookup runs only once the module exists and, for the user rows, after logIn, so
        // CLERK's "ab" resolves to AB and PLAIN falls back to XY.
        QCOMPARE(GetPrimaryAgencyInfo(keyword), expected);
        // Asked twice: the agency table is refreshed, not reopened with stale rows.
        QCOMPARE(GetPrimaryAgencyInfo(keyword), expected);
        // No row shows a message box, not even the unknown keyword or STRAY's missing agency.
        QCOMPARE(m_prompts->messages.size(), 0);
    }

    void agencyNameFollowsTheUser()
    {
        logIn(QStringLiteral("CLERK"));
        // The module is reached through its provider interface; qobject_cast yields null if the
        // module does not implement it, which QVERIFY catches.
        IPrimaryAgencyInfoProvider* provider = qobject_cast<IPrimaryAgencyInfoProvider*>(createModule());
        QVERIFY(provider);
        QCOMPARE(provider->GetAgencyName(), QStringLiteral("Abbot Police Department"));
        // After Logout the same provider answers with the primary agency, so the name is worked
        // out on each call from the current login.
        m_access->Logout();
        QCOMPARE(provider->GetAgencyName(), QStringLiteral("Demo County Sheriff's Office"));
    }

    void nextNumbersAreConsecutiveForTheUsersAgency()
    {
        // The server numbers only a year next to its own, so the workstation's clock keeps this year.
        const QDateTime fixed = m_clock->Now();
        const auto restoreClock = qScopeGuard([&] { m_clock->SetNow(fixed); });
        // The year comes from the real system date, not from TCvClock, so the fixed clock is moved
        // into it below.
        const int year = QDate::currentDate().year();
        m_clock->SetNow(QDateTime(QDate(year, 3, 2), QTime(9, 30)));
        // Builds agency, two-digit year, type and six-digit sequence; in 2026, for example, ("AB",
        // 1) gives "AB26PMT000001".
        const auto number = [year](const char* agency, int sequence) {
            return QStringLiteral("%1%2PMT%3")
                .arg(QLatin1String(agency))
                .arg(year % 100, 2, 10, QLatin1Char('0'))
                .arg(sequence, 6, 10, QLatin1Char('0'));
        };
        logIn(QStringLiteral("CLERK"));
        TdtmMastCfg* module = createModule();
        // An empty agency argument numbers for the logged-in user's agency, AB.
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QString()), number("AB", 1));
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QString()), number("AB", 2));
        // An explicit agency keeps its own sequence, so XY starts at 1 while AB goes on to 3
        // below.
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), number("XY", 1));
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QString()), number("AB", 3));
        QCOMPARE(m_prompts->messages.size(), 0);
    }

    void refusedNumberShowsTheServersAnswer()
    {
        // CLERK is logged in, so the message names agency AB.
        logIn(QStringLiteral("CLERK"));
        // The server refuses the type "PERMIT" with code 3, and the module returns this marker
        // instead of a number.
        QCOMPARE(createModule()->GetNextNumber(QStringLiteral("PERMIT"), QString()), QStringLiteral("ERRORERRORERROR"));
        QCOMPARE(m_prompts->messages.size(), 1);
        const TCvPrompts::Message& box = m_prompts->messages.first();
        QCOMPARE(box.type, TMsgDlgType::mtError);
        QCOMPARE(box.buttons, TMsgDlgButtons(mbOK));
        // The first three lines end in two spaces and a CRLF, the rest in a bare CRLF; the server
        // key is SRV-7 from the settings file.
        QCOMPARE(box.text, QStringLiteral("Could not obtain next number for Permits & Registration.  \r\n"
                                          "Please contact your administrator with the following information:  \r\n"
                                          "Error returned by cvsp_GetNextNumber.  \r\n"
                                          "Code: 3\r\n"
                                          "Description: Invalid type\r\n"
                                          "Number Type: PERMIT\r\n"
                                          "Agency: AB\r\n"
                                          "Server Key: SRV-7"));
    }

    void failedNumberWithoutAgencyOrSeries()
    {
        // No user, so only the primary agency could be numbered for.
        logIn(QString());
        TdtmMastCfg* module = createModule();
        // No agency to number for: nothing is issued, in particular not under the lookup's "XXXX".
        m_cfg->ExecSQL(QStringLiteral("DELETE FROM CFGAGNCY"));
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QString()), QStringLiteral("ERRORERRORERROR"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM CfgNextNumber")), 0);
        // The routine fails outright.
        m_cfg->ExecSQL(QStringLiteral("DROP TABLE CfgNextNumber"));
        QCOMPARE(module->GetNextNumber(QStringLiteral("PMT"), QStringLiteral("XY")), QStringLiteral("ERRORERRORERROR"));
        // Neither failure shows a message box, unlike the refused type, which shows one.
        QCOMPARE(m_prompts->messages.size(), 0);
    }

    void sharedSettingsReadWriteOverwrite()
    {
        TdtmMastCfg* module = createModule();
        const QString group = QStringLiteral("Permits");
        const QString id = QStringLiteral("DeniedReason");
        // Before any write, each reader returns its default, and the bool reader returns either
        // default as given.
        QCOMPARE(module->SharedIniReadString(group, id, QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(module->SharedIniReadInteger(group, id, 7), 7);
        QCOMPARE(module->SharedIniReadBool(group, id, true), true);
        QCOMPARE(module->SharedIniReadBool(group, id, false), false);
        QVERIFY(!module->SharedIniCheckIfExist(group, id));

        module->SharedIniWriteString(group, id, QStringLiteral("0"));
        QVERIFY(module->SharedIniCheckIfExist(group, id));
        // The stored text "0" reads as false even though the default is true.
        QCOMPARE(module->SharedIniReadBool(group, id, true), false);
        // Group and id in another case address the same setting, so this overwrites the row
        // instead of adding one.
        module->SharedIniWriteString(QStringLiteral("PERMITS"), QStringLiteral("deniedreason"),
                                     QStringLiteral("It's 1"));
        QCOMPARE(module->SharedIniReadString(group, id, QString()), QStringLiteral("It's 1"));
        // "It's 1" is not an integer, so the default comes back; the apostrophe is stored and read
        // back intact.
        QCOMPARE(module->SharedIniReadInteger(group, id, 5), 5); // not a number
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI")), 1);
        // The row written by the module has a non-empty UniqueKey.
        QVERIFY(!QueryScalar(m_cfg.get(), QStringLiteral("SELECT UniqueKey FROM SHAREDINI")).toString().isEmpty());
        QCOMPARE(m_prompts->messages.size(), 0);
    }

    void sharedSettingsBool_data()
    {
        // Columns are the stored text, whether it parses as a bool, and the value read; "-1" is
        // true, case does not matter, and "yes" raises EConvertError.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << true << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("-1") << "-1" << true << true;
        QTest::newRow("True") << "TRUE" << true << true;
        QTest::newRow("False") << "false" << true << false;
        QTest::newRow("other text") << "yes" << false << false;
    }
    void sharedSettingsBool()
    {
        QFETCH(QString, stored);
        QFETCH(bool, valid);
        QFETCH(bool, expected);
        TdtmMastCfg* module = createModule();
        module->SharedIniWriteString(QStringLiteral("Permits"), QStringLiteral("RevokedReason"), stored);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, module->SharedIniReadBool(QStringLiteral("Permits"),
                                                                              QStringLiteral("RevokedReason"), true));
            return;
        }
        // The default is the opposite of the expected value, so a pass cannot come from the
        // default.
        QCOMPARE(module->SharedIniReadBool(QStringLiteral("Permits"), QStringLiteral("RevokedReason"), !expected),
                 expected);
    }

    void twoConnectionsWriteOneRow()
    {
        TdtmMastCfg* first = createModule();
        // A second module on the stack, declared before the threads so it outlives them.
        TdtmMastCfg second;
        // Each module opens its own CFG connection.
        QVERIFY(first->dbCFG() != second.dbCFG());
        first->SharedIniWriteString(QStringLiteral("VideoCapture"), QStringLiteral("PC0"), QStringLiteral("first"));
        // Same group and id in another case: the second write overwrites the first module's row.
        second.SharedIniWriteString(QStringLiteral("VIDEOCAPTURE"), QStringLiteral("pc0"), QStringLiteral("second"));
        QCOMPARE(first->SharedIniReadString(QStringLiteral("VideoCapture"), QStringLiteral("PC0"), QString()),
                 QStringLiteral("second"));

        // At once: each module writes the same new settings from a thread of its own, on a connection
        // opened in that thread.
        const int keys = 40;
        // Both threads wait here until both have connected, so their writes overlap.
        std::latch connected(2);
        const auto writer = [keys, &connected](TdtmMastCfg* module, const QString& value) {
            // Disconnected in the calling thread so that the worker thread connects again on its
            // own.
            module->dbCFG()->Disconnect();
            return QThread::create([module, value, keys, &connected] {
                module->dbCFG()->Connect();
                connected.arrive_and_wait();
                // Both threads write the same 40 new keys, PC1 to PC40, with different values.
                for (int i = 1; i <= keys; ++i)
                    module->SharedIniWriteString(QStringLiteral("VideoCapture"), QStringLiteral("PC%1").arg(i), value);
                module->dbCFG()->Disconnect();
            });
        };
        const std::unique_ptr<QThread> one(writer(first, QStringLiteral("first")));
        const std::unique_ptr<QThread> two(writer(&second, QStringLiteral("second")));
        one->start();
        two->start();
        // Each thread gets up to 60 seconds; a hang fails the test instead of blocking it.
        QVERIFY(one->wait(60000));
        QVERIFY(two->wait(60000));
        // An empty list means neither thread raised an error box while racing to insert the same
        // keys.
        QCOMPARE(m_prompts->Texts(), QStringList());
        // 40 keys plus the PC0 row from above gives 41 rows, one per key however the writes
        // interleave.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI")), keys + 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI WHERE VariableValue NOT IN ('first', 'second')")),
                 0);
    }

    void failedWriteIsShownNotRaised()
    {
        TdtmMastCfg* module = createModule();
        // Dropping the table makes the next write fail on the database.
        m_cfg->ExecSQL(QStringLiteral("DROP TABLE SHAREDINI"));
        module->SharedIniWriteString(QStringLiteral("Permits"), QStringLiteral("DeniedReason"), QStringLiteral("1"));
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_prompts->messages.first().type, TMsgDlgType::mtError);
        QVERIFY(m_prompts->messages.first().text.endsWith(
            QLatin1String(" / Procedure : TdtmMastCfg.SharedIniWriteString")));
        QVERIFY(m_prompts->messages.first().text.size() > 48); // the database's message comes first
        // Readers let the error through.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            module->SharedIniReadString(QStringLiteral("Permits"), QStringLiteral("DeniedReason"), QString()));
    }

    void juvenileAgesFromSharedSettings()
    {
        // Rows are inserted through the test's connection before the module is created; 'x' under
        // General is not a number.
        m_cfg->ExecSQL(
            QStringLiteral("INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) "
                           "VALUES ('k1', 'JuvenileAges', 'S', '16'), ('k2', 'JuvenileAges', 'General', 'x')"));
        TdtmMastCfg* module = createModule();
        QCOMPARE(module->JuvenileSuspectAge(), 16);
        // There is no victim row and General is not a number, so both the victim age and the
        // general age come out as 18.
        QCOMPARE(module->JuvenileVictimAge(), 18);
        QCOMPARE(module->JuvenileAge(), 18);
    }

    void logoRoundTrip()
    {
        TdtmMastCfg* module = createModule();
        // With no logo row the image is null.
        QVERIFY(module->GetLogoAsJpeg().isNull());
        insertLogo(QStringLiteral("agency-ab"), QByteArray("not the primary agency's"));
        // A logo stored only for AB, which is not primary, is ignored.
        QVERIFY(module->GetLogoAsJpeg().isNull());

        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(QColor(0, 0, 255));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        // The JPEG is encoded in memory so that the stored bytes are a real image.
        QVERIFY(logo.save(&buffer, "JPEG"));
        insertLogo(QStringLiteral("agency-xy"), jpeg);
        const QImage loaded = module->GetLogoAsJpeg();
        QCOMPARE(loaded.size(), QSize(40, 20));
        // JPEG is lossy, so the centre pixel (20, 10) is checked against ranges rather than exact
        // values.
        QVERIFY(qBlue(loaded.pixel(20, 10)) > 200 && qRed(loaded.pixel(20, 10)) < 50);
        // Kept once loaded.
        m_cfg->ExecSQL(QStringLiteral("DELETE FROM CFGLOGO"));
        // The image loaded earlier comes back even after its row is deleted.
        QCOMPARE(module->GetLogoAsJpeg().size(), QSize(40, 20));
        // The logo table is not left open after loading.
        QVERIFY(!module->tblCFGLOGO()->Active());
        QCOMPARE(m_prompts->messages.size(), 0);
    }

    // The server functions hold a key to a key's width, and a computer to a workstation name's, on
    // both back ends: one past them writes nothing.
    void serverFunctionsHoldTheirWidths_data()
    {
        // Columns are the server function, the length of the key passed, the length of the
        // computer name (unused for next numbers) and whether a row should be written.
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("computerLength");
        QTest::addColumn<bool>("written");
        QTest::newRow("next number, key of 22") << "cv_next_number" << 22 << 0 << true;
        QTest::newRow("next number, key of 23") << "cv_next_number" << 23 << 0 << false;
        QTest::newRow("workstation setting, key of 22") << "cv_write_workstation_setting" << 22 << 64 << true;
        QTest::newRow("workstation setting, key of 23") << "cv_write_workstation_setting" << 23 << 64 << false;
        QTest::newRow("workstation setting, computer of 65") << "cv_write_workstation_setting" << 22 << 65 << false;
    }
    void serverFunctionsHoldTheirWidths()
    {
        QFETCH(QString, function);
        QFETCH(int, keyLength);
        QFETCH(int, computerLength);
        QFETCH(bool, written);
        // A key made of keyLength 'K' characters; 22 fits, 23 is one past.
        const QString key(keyLength, QLatin1Char('K'));
        const bool number = function == QLatin1String("cv_next_number");
        // Next-number arguments are key, agency XY, type PMT and the current year;
        // workstation-setting arguments are group, computer name, value and key.
        const QVariantList arguments =
            number ? QVariantList{key, QStringLiteral("XY"), QStringLiteral("PMT"), QDate::currentDate().year()}
                   : QVariantList{QStringLiteral("VideoSize"), QString(computerLength, QLatin1Char('C')),
                                  QStringLiteral("800x600"), key};
        QVariant answer;
        try {
            // Called straight on the test's connection, bypassing the module, so only the server
            // function's own checks apply.
            answer = TCvServerFunctions::Call(m_cfg->Db(), function, arguments);
        } catch (const EDatabaseError& refused) {
            // A refusal counts only where no row is expected; the database's message becomes the
            // failure text.
            QVERIFY2(!written, qPrintable(refused.Message()));
        }
        // On a refusal the answer stays a null QVariant, whose toInt is 0, so 0 covers both a
        // raised error and a zero answer.
        if (number)
            QCOMPARE(answer.toInt(), written ? 1 : 0);
        // The test expects the workstation setting to land in SHAREDINI under the VideoCapture
        // group.
        QCOMPARE(count(number ? QStringLiteral("SELECT COUNT(*) FROM CfgNextNumber")
                              : QStringLiteral("SELECT COUNT(*) FROM SHAREDINI WHERE VariableGroup = 'VideoCapture'")),
                 written ? 1 : 0);
    }

    void serverKeys()
    {
        TdtmMastCfg* module = createModule();
        // An empty agency means the primary agency, XY.
        QCOMPARE(module->GetServerKey(QString()), QStringLiteral("KEYXY"));
        // "ab" matches AB regardless of case.
        QCOMPARE(module->GetServerKey(QStringLiteral("ab")), QStringLiteral("KEYAB"));
        // "O'X" contains a quote, and it must still reach the message verbatim.
        for (const QString& missing : {QStringLiteral("QQ"), QStringLiteral("O'X")}) {
            try {
                module->GetServerKey(missing);
                // QFAIL ends the test if no exception came.
                QFAIL("an agency without a row must raise");
            } catch (const Exception& error) {
                QCOMPARE(error.Message(), QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(missing));
            }
        }
    }

    void installationRules_data()
    {
        // Columns are whether Brintel.ini is written, its agency, and the expected abbreviation,
        // area code, captions and fire sub-area name.
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QString>("mobileAgency");
        QTest::addColumn<QString>("abbrev");
        QTest::addColumn<QString>("areaCode");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("fireSub3");
        const QStringList geoNames{QStringLiteral("Beat"), QStringLiteral("District"), QStringLiteral("Grid")};
        // On a mobile installation the captions are these fixed words instead of the geo names.
        const QStringList fixed{QStringLiteral("ZONE"), QStringLiteral("DIST"), QStringLiteral("GRID")};
        QTest::newRow("office") << false << ""
                                << "XY"
                                << "555" << geoNames << "Station";
        // The trailing space in "AB " is expected to be dropped from the abbreviation.
        QTest::newRow("mobile with an agency") << true << "AB "
                                               << "AB"
                                               << "" << fixed << "";
        // A mobile file without an agency falls back to the primary agency, XY.
        QTest::newRow("mobile without an agency") << true << ""
                                                  << "XY"
                                                  << "" << fixed << "";
    }
    void installationRules()
    {
        QFETCH(bool, mobile);
        QFETCH(QString, mobileAgency);
        QFETCH(QString, abbrev);
        QFETCH(QString, areaCode);
        QFETCH(QStringList, captions);
        QFETCH(QString, fireSub3);
        // The area code and geo names exist in every row, so the mobile rows show that they are
        // not read on a mobile installation.
        m_cfg->ExecSQL(QStringLiteral("INSERT INTO AREACODE (UniqueKey, AREACODE) VALUES ('a1', '555')"));
        // A temporary CAD connection, closed once the statement has run.
        connect("CAD")->ExecSQL(
            QStringLiteral("INSERT INTO vwcv_CfgGeoAreaNames (UniqueKey, GEO_PRIMARY_NAME, "
                           "GEO_LAW_SUB1_NAME, GEO_LAW_SUB2_NAME, "
                           "GEO_FIRE_SUB3_NAME) VALUES ('g1', 'Beat', 'District', 'Grid', 'Station')"));
        if (mobile) {
            // Brintel.ini carries the CFG connection string and the mobile agency; the test
            // expects IsMobile exactly when this file is written.
            QFile file(QDir(programFolder()).filePath(QStringLiteral("Brintel.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[DataProvider]\nConnStr=" + m_db->ConnectionString(QStringLiteral("CFG")).toUtf8() +
                       "\n[USER_DATA]\nAgency=" + mobileAgency.toUtf8() + "\n");
        }
        // A logged-in user does not count on a mobile installation.
        logIn(mobile ? QStringLiteral("STRAY") : QString());
        QCOMPARE(createModule()->CvConfigInfo()->IsMobile(), mobile);
        QCOMPARE(GetPrimaryAgencyInfo(QStringLiteral("ABBREV")), abbrev);
        // The area code and the caption and geo globals are read only after the module is created.
        QCOMPARE(LocalAreaCode, areaCode);
        QCOMPARE(QStringList({ZoneCaption, DistCaption, GridCaption}), captions);
        QCOMPARE(GeoAreaName, mobile ? QString() : QStringLiteral("Beat"));
        QCOMPARE(GeoLawSub2Name, mobile ? QString() : QStringLiteral("Grid"));
        QCOMPARE(GeoFireSub3Name, fireSub3);
    }

    void codeTables()
    {
        TdtmMastCfg* module = createModule();
        // Codes are the first three letters in upper case, e.g. "Blue" gives "BLU".
        for (const char* colour : {"Red", "Blue", "Green"}) {
            const QString name = QString::fromLatin1(colour);
            m_cfg->ExecSQL(QStringLiteral("INSERT INTO VEHCLR (UniqueKey, CODE, DESCRIPT) VALUES (?, ?, ?)"),
                           {name, name.left(3).toUpper(), name});
        }
        const auto cad = connect("CAD");
        for (const char* street : {"Oak St", "Elm St"})
            cad->ExecSQL(QStringLiteral("INSERT INTO CADGEO (UniqueKey, STREET) VALUES (?, ?)"),
                         {QString::fromLatin1(street), QString::fromLatin1(street)});
        module->tblVehClr()->Open();
        // The first row is Blue, which comes before Green and Red by both code and description.
        QCOMPARE(module->tblVehClr()->FieldByName(QStringLiteral("DESCRIPT")).AsString(), QStringLiteral("Blue"));
        TCvMSTable* streets = module->tblCADGEO();
        streets->Open();
        // The table reads from the CAD catalog, not from CFG.
        QCOMPARE(streets->RecordCount(), 2);
        QCOMPARE(streets->FieldByName(QStringLiteral("STREET")).AsString(), QStringLiteral("Elm St"));
        // Edit raises, so the street table cannot be changed through the module.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, streets->Edit());
        // The dataset model over the streets shows the same two rows.
        QCOMPARE(module->dtsCADGEO()->rowCount(), 2);
    }

    void employeeDivision()
    {
        m_cfg->ExecSQL(
            QStringLiteral("INSERT INTO CFGDivisions (UniqueKey, DIVISION) VALUES ('division-1', 'Patrol')"));
        TdtmMastCfg* module = createModule();
        // Employee 100 has "division-1", which CFGDivisions names "Patrol".
        QCOMPARE(module->GetEmployeeDivision(QStringLiteral("100")), QStringLiteral("Patrol"));
        // An employee without a division and an unknown PERNO both give an empty string.
        QCOMPARE(module->GetEmployeeDivision(QStringLiteral("300")), QString());
        QCOMPARE(module->GetEmployeeDivision(QStringLiteral("999")), QString());
    }

    void loginFileLaysItsUserOverTheConnections()
    {
        // The login file uses the same user as the base connection string.
        const QString user = TCvConnectionString(m_db->BaseConnectionString()).Value(QStringLiteral("User ID"));
        const QString fileName = QDir(m_db->Folder()).filePath(QStringLiteral("login.ini"));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[SQL]\nUsername=" + user.toUtf8() + "\nPassword=\n");
        file.close();
        // This module is built with the login file and no parent, outside the global pointer.
        TdtmMastCfg module(nullptr, fileName);
        // The overlay blanks Integrated Security and sets the file's user and an empty password.
        QCOMPARE(module.CvConfigInfo()->ConnectionStringOverlay(),
                 QStringLiteral("Integrated Security=;User ID=") + user + QStringLiteral(";Password="));
        // The read returns its default rather than raising, with the overlay applied to the
        // connection.
        QCOMPARE(module.SharedIniReadString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
                 QStringLiteral("c"));
    }
};

PR_TEST_GUILESS_MAIN(TestMastCfg)
#include "tst_db_mastcfg.moc"
