/*
 * Tests the report library wrapper, the catalogue-driven report list with its menus, and the
 * catalogue entries setup makes, against a suite database filled with demo data. initTestCase
 * builds the suite, copies three builds of the library into a Lib folder, makes the suite folder
 * current, points PR_REPORTLIB_TEST at an out folder and writes two report files; it must run
 * before any test, since every field is set there. The library writes a tab-separated log and its
 * PDFs to that out folder, and the tests judge what ran by reading them. init deletes the log and
 * clears the recorded prompts before each test, so each test sees only its own calls and messages.
 * The fixture's catalogue rows use keys r plus one character and the groups TESTS and ARRESTS, so
 * clearCatalogue can remove them and leave the demo's rows in place.
 */
#include "CatalogueEntries.h"
#include "CvCrystalEx.h"
#include "CvExceptions.h"
#include "CvReportList.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "PdfReadBack.h"
#include "ScriptedPrompts.h"
#include "SuiteDemoData.h"
#include "SuiteReportCatalogue.h"
#include "SuiteReportFiles.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <dlfcn.h>

// The report library wrapper, the report catalogue with its menus, and the reports setup enters
// into every catalogue, run through the real report library in its test mode (no window; every
// call logged, a shown report written as a PDF).
class TestDbReportCatalogue : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Records the message boxes shown. init empties messages before every test, and tests compare
    // Texts() with the exact wording expected.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Connection to the suite's CFG database, which holds CfgReports and CfgReportApplicability.
    // Every fixture catalogue row is written through it.
    std::unique_ptr<TCvSQLDatabase> m_cfg;
    // The library builds are copied here. A bare or default library name is expected to resolve to
    // a file in this folder.
    QString m_libFolder;
    // Passed to the library in PR_REPORTLIB_TEST. reportlib.log and the shown PDFs appear here,
    // and the tests write their exports here too.
    QString m_outFolder;
    // Holds the Reports folder that catalogue file names must resolve into. The program file name
    // is set inside it.
    QString m_programFolder;
    // The current folder from before initTestCase changed it; cleanupTestCase restores it.
    QString m_previousFolder;

    // Full path of a file in the library folder, the form in which the wrapper's messages name a
    // library.
    QString lib(const QString& name) const { return QDir(m_libFolder).filePath(name); }

    // Each log line becomes its tab-separated fields. If no call has been logged since init
    // removed the file, the open fails and the list is empty. Blank lines, such as the one after
    // the last newline, add no entry.
    QList<QStringList> readLog() const
    {
        QList<QStringList> lines;
        QFile file(QDir(m_outFolder).filePath(QStringLiteral("reportlib.log")));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
        return lines;
    }

    // Returns the first line whose first field matches, or an empty list. value(n) on a missing
    // line therefore gives an empty string rather than failing.
    QStringList logged(const QString& first) const
    {
        for (const QStringList& line : readLog())
            if (line.value(0) == first)
                return line;
        return {};
    }

    // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads
    // it. The dlclose drops the extra reference that dlopen took, so the check itself does not
    // keep the library loaded.
    static bool loaded(const QString& path)
    {
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    // The detail band holds the one element given, the field PermitNo when none is.
    void writeReport(const QString& name, const QString& title, const QString& sql, QJsonObject element = {})
    {
        // Creates the Reports folder if it is missing. Tests write into it before
        // TSuiteReportFiles or another test may have made it.
        QDir().mkpath(QDir(m_programFolder).filePath(QStringLiteral("Reports")));
        QFile file(QDir(m_programFolder).filePath(QStringLiteral("Reports/") + name));
        // QVERIFY in a void helper records the failure and returns from this helper only; the
        // calling test carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // element is taken by value, so filling in the default leaves the caller's object
        // untouched.
        if (element.isEmpty())
            element = {{QStringLiteral("kind"), QStringLiteral("DataText")},
                       {QStringLiteral("field"), QStringLiteral("PermitNo")}};
        // Every element is placed at the band's top left, overwriting any position the caller
        // gave.
        element.insert(QStringLiteral("left"), 0);
        element.insert(QStringLiteral("top"), 0);
        const QJsonObject detail{{QStringLiteral("kind"), QStringLiteral("Detail")},
                                 {QStringLiteral("height"), 6},
                                 {QStringLiteral("elements"), QJsonArray{element}}};
        // The header label's text is {title}. The pdf export test finds "Every Permit", the title
        // of List.rpt, in the page text through this label.
        const QJsonObject header{
            {QStringLiteral("kind"), QStringLiteral("PageHeader")},
            {QStringLiteral("height"), 10},
            {QStringLiteral("elements"), QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("Label")},
                                                                {QStringLiteral("text"), QStringLiteral("{title}")},
                                                                {QStringLiteral("left"), 0},
                                                                {QStringLiteral("top"), 0}}}}};
        // "Permits report 1" is the format the library accepts; badReportFiles shows that any
        // other value is refused. The SQL runs against the PERMITS database.
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("Permits report 1")},
                                             {QStringLiteral("title"), title},
                                             {QStringLiteral("database"), QStringLiteral("PERMITS")},
                                             {QStringLiteral("sql"), sql},
                                             {QStringLiteral("bands"), QJsonArray{header, detail}}})
                       .toJson());
    }

    // The fixture's reports live beside the demo's, in groups of their own.
    void clearCatalogue()
    {
        // Removes only the offers in the fixture's two groups; offers in the demo's groups stay.
        m_cfg->ExecSQL(QStringLiteral("DELETE FROM CfgReportApplicability WHERE ProgramGroup IN ('TESTS', 'ARRESTS')"));
        // LIKE 'r_' matches r plus exactly one character, which covers r1 to r6; keys of any other
        // length survive.
        m_cfg->ExecSQL(QStringLiteral("DELETE FROM CfgReports WHERE UniqueKey LIKE 'r_'"));
    }

    // single is stored as 1 or 0 in SingleRecordRpt. A null param stores NULL as
    // ReportNumParamName, which is what the multi-record reports here use.
    void addReport(const QString& key, const QString& title, const QString& fileName, bool single,
                   const QVariant& param)
    {
        m_cfg->ExecSQL(QStringLiteral("INSERT INTO CfgReports (UniqueKey, Title, FileName, SingleRecordRpt, "
                                      "ReportNumParamName) VALUES (?, ?, ?, ?, ?)"),
                       {key, title, fileName, single ? 1 : 0, param});
    }

    // The static counter is never reset, so the keys apply1, apply2 and so on stay unique across
    // every test in the run, even when earlier rows were deleted. A null type is stored as a NULL
    // ReportType.
    void offer(const QString& report, const QString& group, const QVariant& type, bool isDefault)
    {
        static int key = 0;
        m_cfg->ExecSQL(QStringLiteral("INSERT INTO CfgReportApplicability (UniqueKey, FK_Report, ProgramGroup, "
                                      "ReportType, DefaultReport) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("apply%1").arg(++key), report, group, type, isDefault ? 1 : 0});
    }

    // A small catalogue: reports of two groups, both kinds, two defaults, and an offer of a report
    // that does not exist.
    void fillCatalogue()
    {
        // r2 spells its file with a backslash. r3 names its parameter UniqueKey and r4 uniquekey,
        // which parametersAndDefault shows is matched case-sensitively. r6's file does not exist,
        // and the last offer points at the key gone, which has no CfgReports row.
        clearCatalogue();
        addReport(QStringLiteral("r1"), QStringLiteral("B Multi"), QStringLiteral("Reports/List.rpt"), false,
                  QVariant());
        addReport(QStringLiteral("r2"), QStringLiteral("A Single"), QStringLiteral("Reports\\One.rpt"), true,
                  QStringLiteral("ReportNo"));
        addReport(QStringLiteral("r3"), QStringLiteral("C By Key"), QStringLiteral("Reports/One.rpt"), true,
                  QStringLiteral("UniqueKey"));
        addReport(QStringLiteral("r4"), QStringLiteral("D Lower Key"), QStringLiteral("Reports/One.rpt"), true,
                  QStringLiteral("uniquekey"));
        addReport(QStringLiteral("r5"), QStringLiteral("E Arrests"), QStringLiteral("Reports/List.rpt"), false,
                  QVariant());
        addReport(QStringLiteral("r6"), QStringLiteral("F Missing File"), QStringLiteral("Reports/None.rpt"), false,
                  QVariant());
        offer(QStringLiteral("r1"), QStringLiteral("TESTS"), QVariant(), false);
        offer(QStringLiteral("r2"), QStringLiteral("TESTS"), QStringLiteral("TC"), true);
        offer(QStringLiteral("r3"), QStringLiteral("TESTS"), QStringLiteral("TC"), true);
        offer(QStringLiteral("r4"), QStringLiteral("TESTS"), QStringLiteral("AD"), false);
        offer(QStringLiteral("r5"), QStringLiteral("ARRESTS"), QVariant(), false);
        offer(QStringLiteral("r6"), QStringLiteral("TESTS"), QVariant(), false);
        offer(QStringLiteral("gone"), QStringLiteral("TESTS"), QStringLiteral("TC"), false);
    }

    // Menu item texts in the menu's own order.
    static QStringList captions(const QMenu& menu)
    {
        QStringList result;
        for (const QAction* action : menu.actions())
            result.append(action->text());
        return result;
    }

    // Reports built without a menu have no item and are skipped, so a list built with a null menu
    // passes for either value of enabled.
    static bool allEnabled(const TCvReportList& list, bool enabled)
    {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Report(i)->MenuItem() && list.Report(i)->MenuItem()->isEnabled() != enabled)
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        // CreateSuite reports failure through its return value and Error(), while the demo fill
        // reports through an exception. Both end up as a test failure.
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        try {
            TSuiteDemoData(m_db->BaseConnectionString()).Fill();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        // The library path is given relative, in Windows style. One test later rewrites this file
        // to point at the out folder.
        m_db->WriteSettingsFile(QStringLiteral("[Paths]\nLibPath=..\\Lib\n"));
        m_previousFolder = QDir::currentPath();
        // Works from inside the suite folder until cleanupTestCase restores m_previousFolder.
        QDir::setCurrent(m_db->Folder());
        m_libFolder = QDir(m_db->Folder()).filePath(QStringLiteral("Lib"));
        m_outFolder = QDir(m_db->Folder()).filePath(QStringLiteral("out"));
        m_programFolder = QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP"));
        QVERIFY(QDir().mkpath(m_libFolder) && QDir().mkpath(m_outFolder));
        // Copies three builds under their own file names: the full library, one without the
        // optional exports and one without a required export.
        for (const char* built : {PR_CRYSTAL_FILE, PR_CRYSTAL_NOOPTIONAL_FILE, PR_CRYSTAL_NOREQUIRED_FILE})
            QVERIFY(QFile::copy(QString::fromUtf8(built), lib(QFileInfo(QString::fromUtf8(built)).fileName())));
        // Installs the suite's report files under the program folder. The demo and setup tests
        // resolve their reports there.
        TSuiteReportFiles::Install(m_programFolder);
        // The program file sits in the program folder, and the Reports folder named in the refusal
        // message of reportFileStaysInTheReportsFolder lies beside it.
        TCvSystemInfo::SetProgramFileName(QDir(m_programFolder).filePath(QStringLiteral("Permits")));
        // Switches the library into its test mode with its output in the out folder;
        // cleanupTestCase unsets it.
        qputenv("PR_REPORTLIB_TEST", m_outFolder.toUtf8());
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_cfg = std::make_unique<TCvSQLDatabase>();
        m_cfg->SetConnectString(m_db->ConnectionString(QStringLiteral("CFG")));
        // The multi-record report used by the catalogue and export tests, one row per permit.
        writeReport(QStringLiteral("List.rpt"), QStringLiteral("Every Permit"),
                    QStringLiteral("SELECT PERMITNO AS PermitNo FROM PERMITS ORDER BY PERMITNO"));
        // The single-record report picks a permit by either :ReportNo or :UniqueKey, so reports
        // using either parameter name can share it.
        writeReport(QStringLiteral("One.rpt"), QStringLiteral("One Permit"),
                    QStringLiteral("SELECT PERMITNO AS PermitNo FROM PERMITS WHERE PERMITNO = :ReportNo "
                                   "OR UNIQUEKEY = :UniqueKey"));
    }

    // Undoes initTestCase. The database objects go last, after the environment, program file name
    // and current folder are put back.
    void cleanupTestCase()
    {
        qunsetenv("PR_REPORTLIB_TEST");
        TCvSystemInfo::SetProgramFileName(QString());
        QDir::setCurrent(m_previousFolder);
        m_cfg.reset();
        m_prompts.reset();
        m_db.reset();
    }

    void init()
    {
        // Deletes the log so readLog and logged see only this test's calls.
        QFile::remove(QDir(m_outFolder).filePath(QStringLiteral("reportlib.log")));
        m_prompts->messages.clear();
    }

    // The library is found in the library folder by its bare name (blanks trimmed) and used as
    // given with a folder; it is unloaded with the wrapper.
    void loadsByNameAndPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        // The empty default name and the bare name both resolve to this file in the Lib folder.
        const QString full = QDir(m_db->Folder()).filePath(QStringLiteral("Lib/libCrystal.so"));
        QTest::newRow("default") << QString() << full;
        QTest::newRow("bare name") << "libCrystal.so" << full;
        QTest::newRow("blanks around") << "  libCrystal.so  " << full;
        // A name that carries a folder is used exactly as given, with no change to the reported
        // file name.
        QTest::newRow("with folder") << QFileInfo(QString::fromUtf8(PR_CRYSTAL_FILE)).absoluteFilePath()
                                     << QFileInfo(QString::fromUtf8(PR_CRYSTAL_FILE)).absoluteFilePath();
    }
    void loadsByNameAndPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        {
            // The wrapper is scoped so that its destructor runs before the check after the block;
            // loaded() confirms the library was unloaded with it.
            TCvCrystalEx crystal(name);
            QVERIFY(crystal.DLLLoaded());
            QCOMPARE(crystal.DLLFileName(), fileName);
            QVERIFY(loaded(fileName));
        }
        QVERIFY(!loaded(fileName));
        // A successful load shows no message.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // A library that cannot be loaded is said once; every call then raises instead of calling
    // nothing.
    void missingLibrary()
    {
        // The constructor does not throw for a library that cannot be loaded. It shows one
        // message, and DLLLoaded reports false.
        TCvCrystalEx crystal(QStringLiteral("libNoSuchReports.so"));
        QVERIFY(!crystal.DLLLoaded());
        // The message names the full path in the Lib folder, not the bare name passed in.
        QCOMPARE(m_prompts->Texts(),
                 QStringList{lib(QStringLiteral("libNoSuchReports.so")) + QStringLiteral(" Could not be loaded.")});
        try {
            // With nothing loaded, a later call raises an exception that names the library
            // procedure it would have called.
            crystal.PassParamsAndOpen(0, {}, QStringLiteral("x"), QString(), QVariant());
            QFAIL("no exception");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), QStringLiteral("Procedure PassParametersAndShow not found in ") +
                                          lib(QStringLiteral("libNoSuchReports.so")) + QStringLiteral("."));
        }
    }

    // Without a required export the constructor itself throws. The message names CancelViewer, the
    // export the build lacks.
    void missingRequiredExport()
    {
        const QString path = lib(QStringLiteral("libCrystalNoRequired.so"));
        try {
            TCvCrystalEx crystal(QStringLiteral("libCrystalNoRequired.so"));
            QFAIL("no exception");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("Procedure CancelViewer not found in ") + path + QStringLiteral("."));
        }
        // The library is not left loaded after the constructor throws.
        QVERIFY(!loaded(path));
    }

    // Without the optional exports the library loads; the switches are skipped, the others raise.
    void missingOptionalExports()
    {
        const QString path = lib(QStringLiteral("libCrystalNoOptional.so"));
        TCvCrystalEx crystal(QStringLiteral("libCrystalNoOptional.so"));
        QVERIFY(crystal.DLLLoaded());
        // The first two switches have no export in this build and return without logging.
        // SetSubRptParams is still present and is the only line in the log.
        crystal.SetShowSummary(false);
        crystal.SetSelectPrinter(false);
        crystal.SetSubRptParams(true);
        QCOMPARE(readLog(), (QList<QStringList>{{QStringLiteral("SetSubRptParams"), QStringLiteral("true")}}));
        // Each call here needs an optional export this build lacks. names is matched to calls by
        // index.
        const QList<std::function<void()>> calls{
            [&] { crystal.SetConnectionString(QStringLiteral("x")); },
            [&] { crystal.SetConnectionStringAllowDBOverride(QStringLiteral("x")); },
            [&] { crystal.PassParamsAndPrint(0, {}, QStringLiteral("x"), QString(), QVariant()); },
            [&] { crystal.GetReportDescription(QStringLiteral("x")); }};
        const QStringList names{QStringLiteral("SetConnectionString"),
                                QStringLiteral("SetConnectionStringAllowDBOverride"),
                                QStringLiteral("PassParametersAndPrint"), QStringLiteral("GetReportDescription")};
        // Every call must raise, with a message naming its own procedure and the library's full
        // path.
        for (int i = 0; i < calls.size(); ++i) {
            try {
                calls[i]();
                QFAIL(qPrintable(names[i] + QStringLiteral(" did not raise")));
            } catch (const Exception& error) {
                QCOMPARE(error.Message(), QStringLiteral("Procedure ") + names[i] + QStringLiteral(" not found in ") +
                                              path + QStringLiteral("."));
            }
        }
    }

    // Names are separated by semicolons, and values are one variant or a list in the same order.
    // Each pair becomes name=value followed by CR LF, and no names gives empty text.
    void parameterText_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QString() << QVariant() << QString();
        QTest::newRow("one") << "ReportNo" << QVariant(QStringLiteral("123")) << "ReportNo=123\r\n";
        QTest::newRow("two") << "A;B" << QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("2")})
                             << "A=1\r\nB=2\r\n";
        // A blank inside a name is kept as it is.
        QTest::newRow("blank inside a name")
            << "Permit No;B" << QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("2")})
            << "Permit No=1\r\nB=2\r\n";
    }
    void parameterText()
    {
        QFETCH(QString, names);
        QFETCH(QVariant, values);
        QFETCH(QString, text);
        // Static, so no library needs to be loaded for this test.
        QCOMPARE(TCvCrystalEx::BuildParamValueText(names, values), text);
    }

    // The description is the report's title, cut to 512 characters.
    void reportDescription()
    {
        // 600 characters, longer than the 512 kept.
        const QString title(600, QLatin1Char('x'));
        writeReport(QStringLiteral("Long.rpt"), title, QStringLiteral("SELECT 1 AS PermitNo"));
        // The default constructor finds the library by its default name, as the default row of
        // loadsByNameAndPath shows.
        TCvCrystalEx crystal;
        QCOMPARE(crystal.GetReportDescription(QDir(m_programFolder).filePath(QStringLiteral("Reports/Long.rpt"))),
                 title.left(512));
    }

    // Each row builds a menu from fillCatalogue's rows and lists the captions expected, in order.
    void catalogue_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("titles");
        // Group "Tests" finds rows stored as TESTS, so the group matches without regard to case.
        // Only r1 and r6 come back, in title order, and r6 is listed even though its file is
        // missing.
        QTest::newRow("main window") << "Tests" << QStringList() << int(TCvReportKind::rkMultiRecord)
                                     << QStringList{QStringLiteral("B Multi"), QStringLiteral("F Missing File")};
        // With type TC and every kind, the untyped r1 and r6 are left out. Three items come back,
        // with an empty caption first.
        QTest::newRow("details form, all kinds")
            << "TESTS" << QStringList{QStringLiteral("TC")} << int(TCvReportKind::rkAll)
            << QStringList{QString(), QStringLiteral("A Single"), QStringLiteral("C By Key")};
        // Two types combine: A Single and C By Key are offered for TC and D Lower Key for AD, all
        // in title order.
        QTest::newRow("single records of two types")
            << "TESTS" << QStringList{QStringLiteral("AD"), QStringLiteral("TC")} << int(TCvReportKind::rkSingleRecord)
            << QStringList{QStringLiteral("A Single"), QStringLiteral("C By Key"), QStringLiteral("D Lower Key")};
        // Lower-case group matches ARRESTS; r5 is the only offer there.
        QTest::newRow("other group") << "Arrests" << QStringList() << int(TCvReportKind::rkAll)
                                     << QStringList{QStringLiteral("E Arrests")};
        // A quote in a type finds nothing and raises no SQL error.
        QTest::newRow("quote in a type") << "TESTS" << QStringList{QStringLiteral("T'C")} << int(TCvReportKind::rkAll)
                                         << QStringList();
    }
    void catalogue()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, types);
        QFETCH(int, kind);
        QFETCH(QStringList, titles);
        fillCatalogue();
        QMenu menu;
        TCvReportList list;
        list.BuildReportsMenu(m_cfg.get(), group, types, &menu, static_cast<TCvReportKind>(kind));
        QCOMPARE(captions(menu), titles);
        // Every item in the list has one menu item, so the count equals the number of captions.
        QCOMPARE(list.Count(), titles.size());
        // Rebuilding replaces the items.
        list.BuildReportsMenu(m_cfg.get(), group, types, &menu, static_cast<TCvReportKind>(kind));
        QCOMPARE(captions(menu), titles);
        // Clear removes the menu's actions together with the list's reports.
        list.Clear();
        QVERIFY(menu.actions().isEmpty());
    }

    // Parameter values follow ReportNum and UniqueKey; the first default in title order wins and
    // prints with the number.
    void parametersAndDefault()
    {
        fillCatalogue();
        QMenu menu;
        TCvReportList list;
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("TESTS"), {QStringLiteral("AD"), QStringLiteral("TC")}, &menu,
                              TCvReportKind::rkSingleRecord);
        // Set after building. The reports pick up these values, so the order against
        // BuildReportsMenu does not matter here.
        list.SetReportNum(QStringLiteral("XY-1"));
        list.SetUniqueKey(QStringLiteral("key-1"));
        // Report(i) follows title order: 0 is r2 (ReportNo, so the report number), 1 is r3
        // (UniqueKey) and 2 is r4.
        QCOMPARE(list.Report(0)->ParamValues(), QVariant(QStringLiteral("XY-1")));
        QCOMPARE(list.Report(1)->ParamValues(), QVariant(QStringLiteral("key-1")));
        QCOMPARE(list.Report(2)->ParamValues(), QVariant(QStringLiteral("XY-1"))); // "uniquekey" is not UniqueKey
        // r2 and r3 are both defaults for TC. A Single comes first by title, so it is the default.
        QVERIFY(list.DefaultReport() == list.Report(0));
        list.PrintDefaultReport();
        const QStringList call = logged(QStringLiteral("PassParametersAndShow"));
        // Log fields: 0 is the procedure and 2 the report file. r2's backslashed file name
        // resolves to Reports/One.rpt under the program folder.
        QCOMPARE(call.value(2), QDir(m_programFolder).filePath(QStringLiteral("Reports/One.rpt")));
        // Field 3 is the parameter text. Its CR LF appears in the log as the four characters \r\n.
        QCOMPARE(call.value(3), QStringLiteral("ReportNo=XY-1\\r\\n"));
        // In a shown line, field 1 is the PDF and field 2 the row count. No permit is numbered
        // XY-1, so zero rows.
        QCOMPARE(logged(QStringLiteral("shown")).value(2), QStringLiteral("0"));
    }

    // No report number is set, so the single-record report must refuse to run.
    void singleRecordWithoutNumber()
    {
        fillCatalogue();
        QMenu menu;
        TCvReportList list;
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("TESTS"), {QStringLiteral("TC")}, &menu,
                              TCvReportKind::rkSingleRecord);
        try {
            list.Report(0)->Print();
            QFAIL("no exception");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("Report number parameter cannot be blank for a single-record report"));
        }
        // The refusal comes before the library is called, and the items are left enabled.
        QVERIFY(readLog().isEmpty());
        QVERIFY(allEnabled(list, true));
    }

    // The items are disabled while a report runs and enabled after it: after a report shown, one
    // cancelled, one whose file is missing, and one the library could not be loaded for.
    void itemsDisabledDuringReport_data()
    {
        // cancel is set from BeforePrint. library "gone" stands for a run where the library cannot
        // be found. logLine is a log entry expected afterwards, or empty for none.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("shown") << "B Multi" << false << "libCrystal.so"
                               << "shown";
        QTest::newRow("cancelled") << "B Multi" << true << "libCrystal.so" << QString();
        QTest::newRow("missing file") << "F Missing File" << false << "libCrystal.so"
                                      << "error";
        QTest::newRow("no library") << "B Multi" << false << "gone" << QString();
    }
    void itemsDisabledDuringReport()
    {
        QFETCH(QString, title);
        QFETCH(bool, cancel);
        QFETCH(QString, library);
        QFETCH(QString, logLine);
        fillCatalogue();
        QMenu menu;
        TCvReportList list;
        // Multi-record items of the group: B Multi and F Missing File.
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("Tests"), {}, &menu, TCvReportKind::rkMultiRecord);
        bool disabledDuring = false;
        int afterPrints = 0;
        // Records whether every item is disabled at the moment the run starts, then sets or clears
        // the cancel flag.
        list.BeforePrint = [&](TCvReportInfo*) {
            disabledDuring = allEnabled(list, false);
            list.SetCancelPrint(cancel);
        };
        // AfterPrint receives the report's catalogue title as the description. The counter shows
        // how many runs reached it.
        list.AfterPrint = [&](TCvReportInfo*, const QString& description, const QString&) {
            QCOMPARE(description, title);
            ++afterPrints;
        };
        // Without the library: the settings file points at a folder that lacks it.
        const bool withLibrary = library == QLatin1String("libCrystal.so");
        // The settings file is rewritten after the menu is built, and the run still fails to find
        // the library. That shows the library path is read when a report runs.
        if (!withLibrary)
            m_db->WriteSettingsFile(QStringLiteral("[Paths]\nLibPath=..\\out\n"));
        // The path the "Could not be loaded" message is expected to name.
        const QString libraryFile =
            withLibrary ? lib(library) : QDir(m_outFolder).filePath(QStringLiteral("libCrystal.so"));
        // Finds the item by caption; if captions repeated, the last one would win.
        QAction* item = nullptr;
        for (QAction* action : menu.actions())
            if (action->text() == title)
                item = action;
        QVERIFY(item);
        item->trigger();
        // The settings file is restored right after the click and before any check, so a failing
        // check cannot leave later tests pointed at the out folder.
        if (!withLibrary)
            m_db->WriteSettingsFile(QStringLiteral("[Paths]\nLibPath=..\\Lib\n"));
        // Without the library BeforePrint need not run, so the disabled check applies only with
        // the library.
        QVERIFY(disabledDuring || !withLibrary);
        QVERIFY(allEnabled(list, true));
        // The cancel flag set in BeforePrint is cleared again once the run ends.
        QVERIFY(!list.CancelPrint());
        if (withLibrary) {
            // AfterPrint runs once even for a cancelled run or a missing file; only the library
            // call is skipped on cancel.
            QCOMPARE(afterPrints, 1);
            QCOMPARE(logged(QStringLiteral("PassParametersAndShow")).isEmpty(), cancel);
        } else {
            // One box for one click.
            QCOMPARE(m_prompts->Texts(), QStringList{libraryFile + QStringLiteral(" Could not be loaded.")});
            QCOMPARE(afterPrints, 0);
        }
        // If the expected entry is missing, the failure shows the log's last line.
        if (!logLine.isEmpty())
            QVERIFY2(!logged(logLine).isEmpty(),
                     qPrintable(readLog().isEmpty() ? QString() : readLog().last().join(QLatin1Char(' '))));
        // For the missing file, the error line names the catalogue's file.
        if (logLine == QLatin1String("error"))
            QVERIFY(logged(QStringLiteral("error")).value(1).contains(QStringLiteral("Reports/None.rpt")));
    }

    // A report's file name from the catalogue leads into the Reports folder and nowhere else: a
    // refused name runs nothing and says why.
    void reportFileStaysInTheReportsFolder_data()
    {
        // runs says whether the name is accepted and the report shown. Each refused name must run
        // nothing and show the refusal.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("runs");
        QTest::newRow("in the folder") << "Reports/List.rpt" << true;
        QTest::newRow("backslashes") << "Reports\\List.rpt" << true;
        QTest::newRow("subfolder") << "Reports/Sub/Inner.rpt" << true;
        // LinkInside is a link to List.rpt in the same folder, while LinkOut points at Outside.rpt
        // in the suite folder.
        QTest::newRow("link inside") << "Reports/LinkInside.rpt" << true;
        // Refused although it resolves back into Reports.
        QTest::newRow("up and back") << "Reports/../Reports/List.rpt" << false;
        QTest::newRow("up") << "../Outside.rpt" << false;
        QTest::newRow("up twice") << "Reports/../../Outside.rpt" << false;
        QTest::newRow("up with backslashes") << "Reports\\..\\..\\Outside.rpt" << false;
        // A file beside the Reports folder is still outside it.
        QTest::newRow("program folder") << "Outside.rpt" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("absolute with backslashes") << "\\etc\\passwd" << false;
        QTest::newRow("absolute report") << QDir(m_db->Folder()).filePath(QStringLiteral("Outside.rpt")) << false;
        QTest::newRow("link out") << "Reports/LinkOut.rpt" << false;
        // An empty file name is refused too.
        QTest::newRow("empty") << "" << false;
    }
    void reportFileStaysInTheReportsFolder()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, runs);
        // Reports outside the folder whose SQL would leave a trace if it ran.
        const QString reports = QDir(m_programFolder).filePath(QStringLiteral("Reports"));
        // A valid report of every permit. If any refused name reached it, the run would leave a
        // shown line in the log.
        const QByteArray outside = "{\"format\": \"Permits report 1\", \"title\": \"Outside\", \"database\": "
                                   "\"PERMITS\", \"sql\": \"SELECT PERMITNO AS PermitNo FROM PERMITS\", \"bands\": "
                                   "[{\"kind\": \"Detail\"}]}";
        // The same report is written both beside the Reports folder and one folder above the
        // program folder, so each escaping name points at a real file.
        for (const QString& folder : {m_db->Folder(), m_programFolder}) {
            QFile file(QDir(folder).filePath(QStringLiteral("Outside.rpt")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(outside);
        }
        QVERIFY(QDir().mkpath(QDir(reports).filePath(QStringLiteral("Sub"))));
        // QFile::copy does not overwrite an existing file, so the copy left by an earlier row is
        // removed first.
        QFile::remove(QDir(reports).filePath(QStringLiteral("Sub/Inner.rpt")));
        QVERIFY(QFile::copy(QDir(reports).filePath(QStringLiteral("List.rpt")),
                            QDir(reports).filePath(QStringLiteral("Sub/Inner.rpt"))));
        // QFile::link also fails when the link name exists, so both links are removed before being
        // made again.
        QFile::remove(QDir(reports).filePath(QStringLiteral("LinkInside.rpt")));
        QFile::remove(QDir(reports).filePath(QStringLiteral("LinkOut.rpt")));
        // A relative link target resolves from the link's own folder, so this points at
        // Reports/List.rpt.
        QVERIFY(QFile::link(QStringLiteral("List.rpt"), QDir(reports).filePath(QStringLiteral("LinkInside.rpt"))));
        QVERIFY(QFile::link(QDir(m_db->Folder()).filePath(QStringLiteral("Outside.rpt")),
                            QDir(reports).filePath(QStringLiteral("LinkOut.rpt"))));

        // The catalogue holds just this one report under the name being tested.
        clearCatalogue();
        addReport(QStringLiteral("r1"), QStringLiteral("Named"), fileName, false, QVariant());
        offer(QStringLiteral("r1"), QStringLiteral("TESTS"), QVariant(), false);
        QMenu menu;
        TCvReportList list;
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("TESTS"), {}, &menu, TCvReportKind::rkMultiRecord);
        QCOMPARE(captions(menu), QStringList{QStringLiteral("Named")});
        menu.actions().constFirst()->trigger();
        // Items are enabled again whether the report ran or was refused.
        QVERIFY(allEnabled(list, true));
        if (runs) {
            QVERIFY(m_prompts->messages.isEmpty());
            QVERIFY(!logged(QStringLiteral("shown")).isEmpty());
            return;
        }
        // Nothing reached the library. On failure, the first logged line is shown.
        QVERIFY2(readLog().isEmpty(), qPrintable(readLog().value(0).join(QLatin1Char(' '))));
        // %1 is the file name as the catalogue holds it, and %2 is the full Reports folder.
        const QString refusal = QStringLiteral("The report file \"%1\" is not in the installation's Reports folder "
                                               "(%2); the report was not run. Ask your administrator to correct the "
                                               "report's file name.")
                                    .arg(fileName, reports);
        QCOMPARE(m_prompts->Texts(), QStringList{refusal});
        // Exporting is refused with the same text, raised as an exception rather than shown, and
        // no file is written.
        try {
            list.Report(0)->SaveToFile(QDir(m_outFolder).filePath(QStringLiteral("refused.pdf")),
                                       TCvCrExportType::AdobeAcrobatPDF);
            QFAIL("no exception");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), refusal);
        }
        QVERIFY(readLog().isEmpty());
        QVERIFY(!QFile::exists(QDir(m_outFolder).filePath(QStringLiteral("refused.pdf"))));
    }

    // Bad report files and SQL are reported with the file and the cause.
    void badReportFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("cause");
        // Each row gives a file's contents and a phrase the error must contain.
        QTest::newRow("not JSON") << QByteArray("hello") << "it is not a report file";
        QTest::newRow("other format") << QByteArray("{\"format\": \"x\"}") << "it is not a report file of the format";
        QTest::newRow("failing SQL")
            << QByteArray("{\"format\": \"Permits report 1\", \"title\": \"T\", \"database\": \"PERMITS\", "
                          "\"sql\": \"SELECT NoSuchColumn FROM PERMITS\", \"bands\": [{\"kind\": \"Detail\"}]}")
            << "could not be run";
        QTest::newRow("unknown computed text")
            << QByteArray("{\"format\": \"Permits report 1\", \"title\": \"T\", \"database\": \"PERMITS\", "
                          "\"sql\": \"SELECT 1\", \"bands\": [{\"kind\": \"Detail\", \"elements\": "
                          "[{\"kind\": \"Calculated\", \"calc\": \"StreetName\"}]}]}")
            << "unknown computed text \"StreetName\"";
    }
    void badReportFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, cause);
        const QString path = QDir(m_programFolder).filePath(QStringLiteral("Reports/Bad.rpt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        // The wrapper with the default library name.
        TCvCrystalEx crystal;
        // The call does not throw. A bad file shows up as an error line in the log, whose field 1
        // must name both the file and the cause.
        crystal.PassParamsAndOpen(0, {}, path, QString(), QVariant());
        const QString error = logged(QStringLiteral("error")).value(1);
        QVERIFY2(error.contains(path) && error.contains(cause), qPrintable(error));
    }

    // Exports in the formats that fit; the others refused with a message and no file.
    void exports_data()
    {
        // type is a TCvCrExportType. expected is text the written file must contain, or empty for
        // a format that must be refused.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pdf") << int(TCvCrExportType::AdobeAcrobatPDF) << "pdf"
                             << "Every Permit";
        QTest::newRow("html") << int(TCvCrExportType::HTML40) << "html"
                              << "<h1>Every Permit</h1>";
        QTest::newRow("csv") << int(TCvCrExportType::SeparatedValues) << "csv"
                             << "PermitNo\r\n";
        QTest::newRow("text") << int(TCvCrExportType::TextFormat) << "txt"
                              << "Every Permit\r\n";
        // Word export is refused, with no file written.
        QTest::newRow("word refused") << int(TCvCrExportType::MSWord) << "doc" << QString();
    }
    void exports()
    {
        QFETCH(int, type);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        fillCatalogue();
        TCvReportList list;
        // No menu is needed to export, so the list has reports without items.
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("Tests"), {}, nullptr, TCvReportKind::rkMultiRecord);
        // Title order puts B Multi before F Missing File.
        QCOMPARE(list.Report(0)->Title(), QStringLiteral("B Multi"));
        const QString target = QDir(m_outFolder).filePath(QStringLiteral("export.") + suffix);
        // Removed first so the existence check reflects only this export.
        QFile::remove(target);
        list.Report(0)->SaveToFile(target, static_cast<TCvCrExportType>(type));
        if (expected.isEmpty()) {
            QVERIFY(!QFile::exists(target));
            // The refusal is logged as an error line naming the format and listing the ones
            // offered.
            QCOMPARE(logged(QStringLiteral("error")).value(1),
                     QStringLiteral("The export format MSWord is not available here. Reports export as PDF, HTML, "
                                    "separated values, tab-separated text or text."));
            return;
        }
        if (suffix == QLatin1String("pdf")) {
            // The PDF's first page must carry the title from the header band.
            QVERIFY(TPdfReadBack(target).PageText(0).contains(expected));
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(file.readAll()).contains(expected));
        }
    }

    // Every file a spreadsheet opens (separated values, tab-separated text, HTML, plain text) keeps
    // a value it would run as a formula as text, as the main window's export does, whatever the
    // value's type (a byte array, a calculated column too) and whatever blanks, control or format
    // characters come before its first sign (an import may trim or drop them). Where values go bare
    // (tab-separated and plain text), a leading double quote the import would take for a text
    // delimiter counts as a sign; what follows a comma or a semicolon in a bare value, or a
    // semicolon, a tab or a line break in a quoted one, is a value's start to a reader splitting
    // the file there. No line break inside a bare value starts a row of the value's choosing.
    // Numbers stay numbers. Each row holds the cells each format writes (the file's bytes, quoting
    // and escapes included; in plain text, the lines after the title, as the columns trim them);
    // none for a format not tried.
    void exportsKeepFormulasAsText_data()
    {
        // Each row gives the report's SQL, an optional calculated element, and the cells expected
        // from each format. An empty list means that format is not tried.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("calculated");
        QTest::addColumn<QStringList>("csv");
        QTest::addColumn<QStringList>("tabSeparated");
        QTest::addColumn<QStringList>("html");
        QTest::addColumn<QStringList>("text");
        // Builds a column's expected cells with the heading first, PermitNo unless another heading
        // is given.
        const auto cells = [](std::initializer_list<const char*> values, const char* heading = "PermitNo") {
            QStringList result{QString::fromUtf8(heading)};
            for (const char* value : values)
                result.append(QString::fromUtf8(value));
            return result;
        };
        // Bare cells: a leading =, +, - or @, and their full-width forms, gain a leading
        // apostrophe. O'BRIEN stays unchanged because its apostrophe is not a leading sign.
        const auto bare = cells({"'=1+1", "'+1", "'-1", "'@x", "'=HYPERLINK(\"http://x.example\")", "O'BRIEN", "'＝1+1",
                                 "'＋1", "'－1", "'＠x"});
        // In separated values the HYPERLINK value is quoted because it contains quotes, and its
        // inner quotes are doubled. In HTML, quotes become &quot;.
        QTest::newRow("formulas")
            << QString::fromUtf8("SELECT '=1+1' AS PermitNo UNION ALL SELECT '+1' UNION ALL SELECT '-1' UNION ALL "
                                 "SELECT '@x' UNION ALL SELECT '=HYPERLINK(\"http://x.example\")' UNION ALL SELECT "
                                 "'O''BRIEN' UNION ALL SELECT '＝1+1' UNION ALL SELECT '＋1' UNION ALL SELECT '－1' "
                                 "UNION ALL SELECT '＠x'")
            << QString()
            << cells({"'=1+1", "'+1", "'-1", "'@x", "\"'=HYPERLINK(\"\"http://x.example\"\")\"", "O'BRIEN", "'＝1+1",
                      "'＋1", "'－1", "'＠x"})
            << bare
            << cells({"'=1+1", "'+1", "'-1", "'@x", "'=HYPERLINK(&quot;http://x.example&quot;)", "O'BRIEN", "'＝1+1",
                      "'＋1", "'－1", "'＠x"})
            << bare;
        // An import that trims blanks, or takes a leading double quote for a text delimiter (closed or
        // not), would read each of these as a formula; in the separated values the quote is escaped.
        QTest::newRow("blanks and quotes")
            << QString::fromUtf8("SELECT '\"=1+1\"' AS PermitNo UNION ALL SELECT '\"=1+1' UNION ALL SELECT ' =1+1' "
                                 "UNION ALL SELECT '　＝1' UNION ALL SELECT '\t=1' UNION ALL SELECT '\"NED\" KELLY' "
                                 "UNION ALL SELECT ' LEE' UNION ALL SELECT '<b>&amp;</b>'")
            << QString()
            << cells({"\"\"\"=1+1\"\"\"", "\"\"\"=1+1\"", "' =1+1", "'　＝1", "'\t'=1", "\"\"\"NED\"\" KELLY\"", " LEE",
                      "<b>&amp;</b>"})
            << cells({"'\"=1+1\"", "'\"=1+1", "' =1+1", "'　＝1", "' =1", "'\"NED\" KELLY", " LEE", "<b>&amp;</b>"})
            << cells({"&quot;=1+1&quot;", "&quot;=1+1", "' =1+1", "'　＝1", "'\t=1", "&quot;NED&quot; KELLY", " LEE",
                      "&lt;b&gt;&amp;amp;&lt;/b&gt;"})
            << cells({"'\"=1+1\"", "'\"=1+1", "' =1+1", "'　＝1", "' =1", "'\"NED\" KELLY", "LEE", "<b>&amp;</b>"});
        // A spreadsheet's HTML import drops control characters; a comma splits a bare file read as
        // comma-separated.
        QTest::newRow("controls and separators")
            << QString::fromUtf8(
                   "SELECT '\x01=4+4' AS PermitNo UNION ALL SELECT '\x1f=5+5' UNION ALL SELECT 'x,=6+6' "
                   "UNION ALL SELECT '\u200b@x' UNION ALL SELECT 'A, \"=1+1\"' UNION ALL SELECT '\x01LEE, "
                   "AL' UNION ALL SELECT 'x;=8+8'")
            << QString()
            << cells({"'\x01=4+4", "'\x1f=5+5", "\"x,=6+6\"", "'\u200b@x", "\"A, \"\"=1+1\"\"\"", "\"\x01LEE, AL\"",
                      "x;'=8+8"})
            << cells({"'\x01=4+4", "'\x1f=5+5", "x,'=6+6", "'\u200b@x", "A,' \"=1+1\"", "\x01LEE, AL", "x;'=8+8"})
            << cells({"'\x01=4+4", "'\x1f=5+5", "x,=6+6", "'\u200b@x", "A, &quot;=1+1&quot;", "\x01LEE, AL", "x;=8+8"})
            << cells({"'\x01=4+4", "'\x1f=5+5", "x,'=6+6", "'\u200b@x", "A,' \"=1+1\"", "\x01LEE, AL", "x;'=8+8"});
        // The line breaks are in the literals themselves; the separated values keep them, quoted, and
        // guard what follows each for a reader past whose line end the quotes no longer hold.
        const QStringList joined = cells({"A =4+4", "B =4+4", "C  @SUM(1)", "' =1", "D -1", "' =1"});
        // HTML is not tried for the line breaks row.
        QTest::newRow("line breaks") << QStringLiteral("SELECT 'A\n=4+4' AS PermitNo UNION ALL SELECT 'B\r=4+4' UNION "
                                                       "ALL SELECT 'C\r\n@SUM(1)' UNION ALL SELECT '\r=1' UNION ALL "
                                                       "SELECT 'D\t-1' UNION ALL SELECT '\n=1'")
                                     << QString()
                                     << cells({"\"A", "'=4+4\"", "\"B", "'=4+4\"", "\"C", "'@SUM(1)\"", "\"'", "'=1\"",
                                               "D\t'-1", "\"'", "'=1\""})
                                     << joined << QStringList() << joined;
        // The street line of the paper permits, computed from the row.
        const QStringList street = cells({"'=3+3   "}, "Street");
        QTest::newRow("calculated column")
            << QStringLiteral("SELECT '=3+3' AS StreetNum, '' AS StreetDir, '' AS Street, '' AS AptLot")
            << QStringLiteral("StreetLine") << street << street << street << cells({"'=3+3"}, "Street");
        // Each backend has its own way to produce a byte value from the text.
        const QString bytes = TTestDatabase::Backend() == TCvProvider::PostgreSQL
                                  ? QStringLiteral("SELECT convert_to('=2+2', 'UTF8') AS PermitNo")
                                  : QStringLiteral("SELECT CAST('=2+2' AS BLOB) AS PermitNo");
        QTest::newRow("byte array") << bytes << QString() << cells({"'=2+2"}) << cells({"'=2+2"}) << cells({"'=2+2"})
                                    << cells({"'=2+2"});
        // Numeric values are written without a guard, minus sign included.
        const QStringList numbers = cells({"-1", "-2.5"});
        QTest::newRow("numbers") << QStringLiteral("SELECT -1 AS PermitNo UNION ALL SELECT -2.5") << QString()
                                 << numbers << numbers << numbers << numbers;
    }
    void exportsKeepFormulasAsText()
    {
        QFETCH(QString, sql);
        QFETCH(QString, calculated);
        QFETCH(QStringList, csv);
        QFETCH(QStringList, tabSeparated);
        QFETCH(QStringList, html);
        QFETCH(QStringList, text);
        // Empty unless the row names a calculated text, in which case writeReport's PermitNo
        // default is replaced.
        QJsonObject element;
        if (!calculated.isEmpty())
            element = {{QStringLiteral("kind"), QStringLiteral("Calculated")},
                       {QStringLiteral("calc"), calculated},
                       {QStringLiteral("name"), QStringLiteral("Street")}};
        writeReport(QStringLiteral("Formulas.rpt"), QStringLiteral("Formulas"), sql, element);
        clearCatalogue();
        addReport(QStringLiteral("r1"), QStringLiteral("Formulas"), QStringLiteral("Reports/Formulas.rpt"), false,
                  QVariant());
        offer(QStringLiteral("r1"), QStringLiteral("TESTS"), QVariant(), false);
        TCvReportList list;
        // The one report is Report(0); with no menu, nothing needs to be clicked.
        list.BuildReportsMenu(m_cfg.get(), QStringLiteral("Tests"), {}, nullptr, TCvReportKind::rkMultiRecord);
        // Line by line, as a spreadsheet ends a row at a carriage return, a line feed or both; in HTML
        // the table's cells.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        // Lazy and dot-all, so each cell is captured whole and separately, even when it holds line
        // breaks.
        static const QRegularExpression htmlCell(QStringLiteral("<t[dh]>(.*?)</t[dh]>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        for (auto [type, expected] :
             {std::pair{TCvCrExportType::SeparatedValues, csv},
              std::pair{TCvCrExportType::TabSeparatedText, tabSeparated}, std::pair{TCvCrExportType::HTML40, html},
              std::pair{TCvCrExportType::TextFormat, text}}) {
            // Skips the formats a row does not try.
            if (expected.isEmpty())
                continue;
            // Every format writes to the same name, removed first so that a refused export cannot
            // leave an earlier file to be read.
            const QString target = QDir(m_outFolder).filePath(QStringLiteral("formulas.txt"));
            QFile::remove(target);
            list.Report(0)->SaveToFile(target, type);
            QFile file(target);
            // On failure, the logged error line explains why no file was written.
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(logged(QStringLiteral("error")).join(u'|')));
            const QString contents = QString::fromUtf8(file.readAll());
            QStringList written;
            if (type == TCvCrExportType::HTML40) {
                for (const QRegularExpressionMatch& match : htmlCell.globalMatch(contents))
                    written.append(match.captured(1));
            } else {
                // SkipEmptyParts drops blank lines, so only cells are compared.
                written = contents.split(lineEnd, Qt::SkipEmptyParts);
                // Plain text begins with the report's title line, which is checked and dropped.
                if (type == TCvCrExportType::TextFormat)
                    QCOMPARE(written.takeFirst(), QStringLiteral("Formulas"));
            }
            // The heading must come first. The rest is compared after sorting, since UNION ALL
            // without ORDER BY gives no fixed row order.
            QCOMPARE(written.value(0), expected.value(0));
            written.sort();
            expected.sort();
            QCOMPARE(written, expected);
        }
    }

    // Each demo report shows its title and its rows; a paper permit, its holder's whole address.
    void demoReports_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("type");
        // The two list reports are picked by title; each paper-permit row gives only a permit
        // type.
        QTest::newRow("by status") << "Permits by Status" << QString();
        QTest::newRow("by type and month") << "Permits by Type and Month" << QString();
        for (const char* type : {"AD", "BI", "CH", "TC", "WP"})
            QTest::newRow(type) << QString() << QString::fromLatin1(type);
    }
    void demoReports()
    {
        QFETCH(QString, title);
        QFETCH(QString, type);
        // Used to pick a permit and set its address.
        TCvSQLDatabase permits;
        permits.SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        QMenu menu;
        TCvReportList list;
        QString permitNo;
        QString holder;
        if (type.isEmpty()) {
            // List reports come from the Permits group's multi-record menu.
            list.BuildReportsMenu(m_cfg.get(), QStringLiteral("Permits"), {}, &menu, TCvReportKind::rkMultiRecord);
        } else {
            QSqlQuery query(permits.Db());
            // TOP 1 is turned into the backend's own form by the dialect. The permit chosen is the
            // lowest-numbered one of the type that has a holder's last name.
            QVERIFY(query.prepare(TCvSqlDialect::For(permits.Db())
                                      .Translate(QStringLiteral(
                                          "SELECT TOP 1 PERMITNO, UNIQUEKEY, LNAME FROM PERMITS WHERE PERMITTYPE = ? "
                                          "AND LNAME IS NOT NULL ORDER BY PERMITNO"))));
            query.addBindValue(type);
            QVERIFY(query.exec() && query.next());
            permitNo = query.value(0).toString();
            holder = query.value(2).toString();
            QSqlQuery address(permits.Db());
            // A known address, so the paper's address line can be checked word for word.
            QVERIFY(address.prepare(QStringLiteral("UPDATE PERMITS SET StreetNum = '5291', StreetDir = 'N', "
                                                   "Street = 'MAPLE DR', AptLot = 'APT 4' WHERE PERMITNO = ?")));
            address.addBindValue(permitNo);
            QVERIFY2(address.exec(), qPrintable(address.lastError().text()));
            // The number and key are set before building, and the single report reads them when it
            // runs.
            list.SetReportNum(permitNo);
            list.SetUniqueKey(query.value(1).toString());
            // Exactly one report is offered for the type; its title is taken from the catalogue.
            list.BuildReportsMenu(m_cfg.get(), QStringLiteral("PERMITS"), {type}, &menu, TCvReportKind::rkAll);
            QCOMPARE(list.Count(), 1);
            title = list.Report(0)->Title();
        }
        TCvReportInfo* report = nullptr;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Report(i)->Title() == title)
                report = list.Report(i);
        QVERIFY(report);
        // Runs the report through its menu entry. The shown line in the log proves the run reached
        // the library.
        report->ControlClick();
        QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->Texts().join(QLatin1Char('\n'))));
        const QStringList shown = logged(QStringLiteral("shown"));
        QVERIFY2(!shown.isEmpty(), qPrintable(logged(QStringLiteral("error")).join(QLatin1Char(' '))));
        // Field 1 of the shown line is the PDF the library wrote.
        const TPdfReadBack pdf(shown.value(1));
        QString text;
        // All pages' text, separated by blanks.
        for (int page = 0; page < pdf.PageCount(); ++page)
            text += pdf.PageText(page) + QLatin1Char(' ');
        if (type.isEmpty()) {
            QVERIFY(text.contains(title));
            QVERIFY(shown.value(2).toInt() > 1);
            if (title == QLatin1String("Permits by Status")) {
                QVERIFY(text.contains(QStringLiteral("Approved")));
                // Permits by Status has one row per permit, so its row count equals the table's
                // count.
                QCOMPARE(shown.value(2).toInt(), QueryCount(permits, QStringLiteral("SELECT COUNT(*) FROM PERMITS")));
            } else {
                QVERIFY(text.contains(QStringLiteral("TAXICAB DRIVER PERMIT")));
            }
        } else {
            // The paper permit is one row: the chosen permit.
            QCOMPARE(shown.value(2), QStringLiteral("1"));
            QVERIFY2(text.contains(permitNo) && text.contains(holder) && text.contains(title), qPrintable(text));
            // The address line joins the four fields set above, with blanks between them.
            QVERIFY2(text.contains(QStringLiteral("Address: 5291 N MAPLE DR APT 4")), qPrintable(text));
            // The separated export has the computed text as a column of its own.
            const QString csv = QDir(m_outFolder).filePath(QStringLiteral("paper.csv"));
            report->SaveToFile(csv, TCvCrExportType::SeparatedValues);
            QFile file(csv);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The separated export ends rows with CR LF. The header row gives the Address column's
            // index, and row 1 holds the chosen permit's value.
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
            const qsizetype column = lines.value(0).split(QLatin1Char(',')).indexOf(QStringLiteral("Address"));
            // The column must be found and must not be the first one.
            QVERIFY2(column > 0, qPrintable(lines.value(0)));
            QCOMPARE(lines.value(1).split(QLatin1Char(',')).value(column), QStringLiteral("5291 N MAPLE DR APT 4"));
        }
    }

    // An installation laid out without the demo offers a paper permit of each type behind Print and
    // the lists under "Custom Reports", each of a file setup installs; every installed file is
    // offered.
    void setupOffersItsOwnReports()
    {
        // A fresh suite without demo data, so only setup's own catalogue is present.
        TTestDatabase installation;
        QVERIFY2(installation.CreateSuite(), qPrintable(installation.Error()));
        TCvSQLDatabase cfg;
        cfg.SetConnectString(installation.ConnectionString(QStringLiteral("CFG")));
        QStringList offered;
        // A report counts as installed when its file exists under the program folder where
        // initTestCase installed the suite's files.
        const auto installed = [this](const TCvReportInfo* report) {
            return QFileInfo(QDir(m_programFolder).filePath(report->FileName())).isFile();
        };
        TCvReportList lists;
        // Exactly two list reports, in title order.
        lists.BuildReportsMenu(&cfg, QStringLiteral("Permits"), {}, nullptr, TCvReportKind::rkMultiRecord);
        QCOMPARE(lists.Count(), 2);
        QCOMPARE(lists.Report(0)->Title(), QStringLiteral("Permits by Status"));
        QCOMPARE(lists.Report(1)->Title(), QStringLiteral("Permits by Type and Month"));
        for (int i = 0; i < lists.Count(); ++i) {
            QVERIFY2(installed(lists.Report(i)), qPrintable(lists.Report(i)->FileName()));
            offered.append(lists.Report(i)->FileName());
        }
        // Each type has one single-record report whose file is named PaperPermit plus the type.
        for (const char* type : {"AD", "BI", "CH", "TC", "WP"}) {
            TCvReportList paper;
            paper.BuildReportsMenu(&cfg, QStringLiteral("PERMITS"), {QString::fromLatin1(type)}, nullptr,
                                   TCvReportKind::rkAll);
            QCOMPARE(paper.Count(), 1);
            QVERIFY(paper.Report(0)->SingleRecordRpt());
            QVERIFY2(paper.Report(0)->FileName().endsWith(QStringLiteral("PaperPermit%1.rpt").arg(QLatin1String(type))),
                     qPrintable(paper.Report(0)->FileName()));
            QVERIFY2(installed(paper.Report(0)), qPrintable(paper.Report(0)->FileName()));
            offered.append(paper.Report(0)->FileName());
        }
        QStringList files;
        for (const QString& name : TSuiteReportFiles::Names())
            files.append(QStringLiteral("Reports/") + name);
        // Only offered is sorted, so this holds only while Names() lists the files in sorted
        // order. Any repeated offer, or any installed file not offered, fails it.
        offered.sort();
        QCOMPARE(offered, files);
    }

    // Setup run again never brings back an entry the administrator removed nor undoes a change; an
    // installation laid out before setup kept its record gets only the files its catalogue lacks,
    // whatever way its administrator wrote a file name.
    void setupRunAgainKeepsTheAdministratorsCatalogue_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("entered");
        // The condition that picks the CH paper permit by its file name.
        const QString removeCH = QStringLiteral("FileName = 'Reports/PaperPermitCH.rpt'");
        // Offers are deleted before the report they point at.
        QTest::newRow("removed") << QStringList{QStringLiteral("DELETE FROM CfgReportApplicability WHERE FK_Report IN "
                                                               "(SELECT UniqueKey FROM CfgReports WHERE %1)")
                                                    .arg(removeCH),
                                                QStringLiteral("DELETE FROM CfgReports WHERE ") + removeCH}
                                 << QStringList();
        // Retitles and refiles the CH report, retitles the status list, and moves the BI offer to
        // type AD. Setup must leave all three changes as they are.
        QTest::newRow("changed")
            << QStringList{QStringLiteral("UPDATE CfgReports SET Title = 'CH Permit, Agency Form', FileName = "
                                          "'Reports/AgencyCH.rpt' WHERE ") +
                               removeCH,
                           QStringLiteral("UPDATE CfgReports SET Title = 'Status List' WHERE FileName = "
                                          "'Reports/PermitsByStatus.rpt'"),
                           QStringLiteral(
                               "UPDATE CfgReportApplicability SET ReportType = 'AD' WHERE FK_Report IN "
                               "(SELECT UniqueKey FROM CfgReports WHERE FileName = 'Reports/PaperPermitBI.rpt')")}
            << QStringList();
        // Without cv_registered_reports, setup works from the files the catalogue holds. The TC
        // report is deleted, so it is entered again. BI, spelled with REPORTS and a backslash,
        // still counts as present.
        QTest::newRow("laid out before the record")
            << QStringList{QStringLiteral("DROP TABLE cv_registered_reports"),
                           QStringLiteral("DELETE FROM CfgReports WHERE FileName = 'Reports/PaperPermitTC.rpt'"),
                           QStringLiteral(
                               "UPDATE CfgReports SET FileName = 'REPORTS\\PaperPermitBI.rpt' WHERE FileName = "
                               "'Reports/PaperPermitBI.rpt'")}
            << QStringList{QStringLiteral("Reports/PaperPermitTC.rpt")};
    }
    void setupRunAgainKeepsTheAdministratorsCatalogue()
    {
        QFETCH(QStringList, statements);
        QFETCH(QStringList, entered);
        TTestDatabase installation;
        QVERIFY2(installation.CreateSuite(), qPrintable(installation.Error()));
        TCvSQLDatabase cfg;
        cfg.SetConnectString(installation.ConnectionString(QStringLiteral("CFG")));
        // The administrator's changes, made before setup runs again.
        for (const QString& statement : statements)
            cfg.ExecSQL(statement);
        // The catalogue as left, plus one entry for each file expected to be entered, in the
        // Title|FileName|PERMITS|ReportType form compared here.
        QStringList expected = CatalogueEntries(cfg.Db());
        for (const TSuiteReportCatalogue::TEntry& entry : TSuiteReportCatalogue::Entries())
            if (entered.contains(entry.FileName))
                expected.append(
                    QStringList{entry.Title, entry.FileName, QStringLiteral("PERMITS"), entry.ReportType}.join(
                        QLatin1Char('|')));
        expected.sort();
        // The connection is closed while setup runs, and cfg.Db() is used again afterwards to read
        // the result.
        cfg.Disconnect();
        try {
            // Runs setup again over the existing installation; any exception fails the test.
            installation.Installation().Create();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QCOMPARE(CatalogueEntries(cfg.Db()), expected);
        // Every file recorded now: a further run only reads.
        QCOMPARE(TSuiteReportCatalogue(installation.ConnectionString(QStringLiteral("CFG"))).Register(), QStringList());
        QCOMPARE(CatalogueEntries(cfg.Db()), expected);
    }

private:
    // -1 when the query fails or returns no row.
    static int QueryCount(TCvSQLDatabase& db, const QString& sql)
    {
        QSqlQuery query(db.Db());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
PR_TEST_MAIN(TestDbReportCatalogue)
#include "tst_db_reportcatalogue.moc"
