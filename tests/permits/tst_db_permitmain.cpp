/*
 * Drives the permit main window offscreen against a scripted login database, checking start-up
 * refusals, the per-user permit type filter, list contents, colours and sorting, menu state,
 * delete, CSV export and closing. init() seeds users with different right levels and six permits
 * for every permit type (statuses 0 to 5), plus one expired permit and one with a null status.
 * Each test calls start(), which creates the permit modules for one user, then the form, and
 * normally runs an empty search so the list holds every permit that user may see. Dialogs are
 * answered from queues on m_prompts, which also records each prompt's text for comparison.
 * cleanup() tears down in reverse order: form, modules, data, prompts.
 */
#include "CvApplication.h"
#include "CvClock.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvExceptions.h"
#include "CvGridSortLib.h"
#include "CvUniqueID.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "fmPermitMain.h"
#include "fmPermitReports.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitCodes.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QtTest>

// The main window offscreen: start-up checks, the type filter, the list and its colours, commands.
class TestPermitMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Answers and file names queued here are consumed by the program's prompts in the order the
    // prompts appear, and each prompt shown is recorded in its messages.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TfrmPermitMain> m_form;

    // Inserts one PERMITS row under a fresh unique key, with LNAME set to "Name " plus the number;
    // expiry defaults to null and NoExpiration to 0, and status may be a null QVariant.
    void addPermit(const QString& number, const QString& type, const QVariant& status,
                   const QVariant& expires = QVariant(), const QVariant& noExpiration = 0)
    {
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, EXPIREDATE, "
                           "NoExpiration) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), number, type, status, QString(QStringLiteral("Name ") + number), expires, noExpiration});
    }

    // A user who logs in through the operating-system name, with the given levels.
    void addUser(const QString& name, const QString& perNo, const QHash<QString, QString>& levels)
    {
        m_data->AddOsUser(name, perNo, QStringLiteral("XY"), levels);
    }

    // Starts the window and, unless told not to, runs a search for every permit.
    void start(const QString& user, bool search = true)
    {
        // The modules for the user exist before the form is built, and the tests reach them
        // through dtmPermits once start() returns.
        TPermitModules::Create(user);
        m_form = std::make_unique<TfrmPermitMain>();
        // A refused user leaves the form not started, so no search runs for it.
        if (search && m_form->Started())
            m_form->PermitSearch()->ExecuteSearch();
    }

    // The menu item with that caption under the top-level menu of that title.
    QAction* menuItem(const QString& menu, const QString& caption) const
    {
        // Only the top-level title has its '&' removed; item captions are compared exactly, so
        // callers pass them with their '&', as in "&New".
        for (QAction* top : m_form->MainMenu->actions()) {
            if (top->text().remove(QLatin1Char('&')) != menu || !top->menu())
                continue;
            // Submenus are searched by appending their actions to the list being walked, so nested
            // items are visited after their parent's level and the first caption match wins;
            // nullptr comes back when nothing matches.
            QList<QAction*> items = top->menu()->actions();
            for (int i = 0; i < items.size(); ++i) {
                if (items[i]->text() == caption)
                    return items[i];
                if (items[i]->menu())
                    items += items[i]->menu()->actions();
            }
        }
        return nullptr;
    }

    int permitCount(const QString& permitNo)
    {
        // Counts the rows straight from the database, independent of the form's query, so a delete
        // is checked where it lands.
        return m_data
            ->Scalar(QStringLiteral("PERMITS"),
                     QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE PERMITNO = :PermitNo"), {permitNo})
            .toInt();
    }

    // The file read back by Python's csv module, one list of fields per record.
    static QList<QStringList> readCsv(const QString& fileName)
    {
        // Runs python3 from the path; strict=True makes badly quoted input an error, which ends
        // with a non-zero exit code.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f, strict=True))))"),
                      fileName});
        // On a timeout of 30 seconds or a failed run, a single record holding the error text is
        // returned, so the caller's comparisons fail and show the message.
        if (!python.waitForFinished(30000) || python.exitCode() != 0)
            return {{QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError())}};
        QList<QStringList> records;
        // Python prints the records as a JSON array of arrays of strings, rebuilt here field by
        // field.
        for (const QJsonValue& record : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
            QStringList fields;
            for (const QJsonValue& field : record.toArray())
                fields << field.toString();
            records << fields;
        }
        return records;
    }

private slots:
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        // The configuration turns on operating-system login and access to every agency; a failed
        // Create reports the database error.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(m_data->Error()));
        // CLERK has the full permit rights plus DELETE at "FA".
        QHash<QString, QString> all = TLoginTestData::PermitRights();
        all.insert(QStringLiteral("DELETE"), QStringLiteral("FA"));
        addUser(QStringLiteral("CLERK"), QStringLiteral("1001"), all);
        // ADTC has "FA" on one type and "LA" on another, which the filter test shows as 'AD' and
        // 'TC'; its blank bicycle level is the case read as no access.
        addUser(QStringLiteral("ADTC"), QStringLiteral("1002"),
                {{QStringLiteral("RUN"), QStringLiteral("FA")},
                 {QStringLiteral("DELETE"), QStringLiteral("FA")},
                 {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")},
                 {QStringLiteral("TAXICAB"), QStringLiteral("LA")},
                 {QStringLiteral("BICYCLES"), QStringLiteral("  ")}});
        // VIEWER has "LA" on every type it names while holding DELETE at "FA", so it can list and
        // open permits but not add or delete them.
        addUser(QStringLiteral("VIEWER"), QStringLiteral("1003"),
                {{QStringLiteral("RUN"), QStringLiteral("FA")},
                 {QStringLiteral("DELETE"), QStringLiteral("FA")},
                 {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA")},
                 {QStringLiteral("BICYCLES"), QStringLiteral("LA")},
                 {QStringLiteral("CONCEALEDGUN"), QStringLiteral("LA")},
                 {QStringLiteral("TAXICAB"), QStringLiteral("LA")},
                 {QStringLiteral("WEAPONPURCHASE"), QStringLiteral("LA")}});
        // NOTYPES may run the program but holds no type right.
        addUser(QStringLiteral("NOTYPES"), QStringLiteral("1004"), {{QStringLiteral("RUN"), QStringLiteral("LA")}});
        // NORUN has a type right but no RUN entry, so the program refuses it at start-up.
        addUser(QStringLiteral("NORUN"), QStringLiteral("1005"),
                {{QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")}});
        // NOLINK has an empty personnel number, which the program refuses as not linked to an
        // employee.
        addUser(QStringLiteral("NOLINK"), QString(), {});
        // NODELETE has the full rights but DELETE only at "LA", and is the one user given
        // CONFIGURE.
        QHash<QString, QString> noDelete = TLoginTestData::PermitRights();
        noDelete.insert(QStringLiteral("DELETE"), QStringLiteral("LA"));
        noDelete.insert(QStringLiteral("CONFIGURE"), QStringLiteral("FA"));
        addUser(QStringLiteral("NODELETE"), QStringLiteral("1006"), noDelete);
        // Today comes from TCvClock, and the seeded expiry lies one year later, so none of these
        // rows is expired.
        const QDate today = TCvClock::Instance().Today();
        // The counter runs across all types, zero-padded to six digits: the third row seeded is
        // XY26PMT000003, the first type with status 2, which the delete tests use.
        int n = 0;
        for (const TPermitType& type : TPermitCodes::Types())
            for (int status = 0; status <= 5; ++status)
                addPermit(QStringLiteral("XY26PMT%1").arg(++n, 6, 10, QLatin1Char('0')), type.Code, status,
                          QDateTime(today.addYears(1), QTime(0, 0)));
        // Expired yesterday with status 1; opening it moves it to status 4.
        addPermit(QStringLiteral("XY26PMT900001"), QStringLiteral("AD"), 1, QDateTime(today.addDays(-1), QTime(0, 0)));
        // Null status, expiry and NoExpiration; the apostrophe makes it sort before every
        // "XY26..." number, and its status gets the same grey as status 5.
        addPermit(QStringLiteral("O'NEIL-1"), QStringLiteral("AD"), QVariant(), QVariant(), QVariant());
    }
    void cleanup()
    {
        // The form goes before the modules it uses, and the modules before the database they read.
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
    }

    // Before the refused users: a refusal ends the program's event loops, and with them every
    // modal loop started later in this process.
    void listReportsOpenTheReportsForm_data()
    {
        // Each row names a Reports item and the report flags and date-range caption the reports
        // form should have for it.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("individual");
        QTest::addColumn<bool>("issue");
        QTest::addColumn<bool>("expire");
        QTest::addColumn<QString>("dateRange");
        QTest::newRow("individual") << "Permits by Individual" << true << false << false << "";
        QTest::newRow("issue date") << "Permits by Issue Date" << false << true << false << "Issue Date Range";
        QTest::newRow("expiration date") << "Permits by Expiration Date" << false << false << true
                                         << "Expiration Date Range";
    }
    void listReportsOpenTheReportsForm()
    {
        QFETCH(QString, caption);
        QFETCH(bool, individual);
        QFETCH(bool, issue);
        QFETCH(bool, expire);
        QFETCH(QString, dateRange);
        start(QStringLiteral("CLERK"));
        // The driver's callback receives the dialog once it is shown, and Shown() counts how many
        // dialogs it handled.
        TModalDriver driver;
        driver.Then([&](QWidget* dialog) {
            auto* reports = qobject_cast<TfrmPermitReports*>(dialog);
            QVERIFY(reports);
            QCOMPARE(reports->xbIndividual, individual);
            QCOMPARE(reports->xbIssueDate, issue);
            QCOMPARE(reports->xbExpireDate, expire);
            // The individual report has no date range, so its label is not compared.
            if (!dateRange.isEmpty())
                QCOMPARE(reports->lblDateRange()->text(), dateRange);
            // Rejecting ends the modal loop, so trigger() below returns.
            reports->reject();
        });
        menuItem(QStringLiteral("Reports"), caption)->trigger();
        // If the reports form never appeared, the prompt texts shown instead are put in the
        // failure message.
        QVERIFY2(driver.Shown() == 1, qPrintable(m_prompts->Texts().join(QLatin1Char('|'))));
    }

    void typeFilterKeepsToTheUsersTypes()
    {
        start(QStringLiteral("ADTC"));
        QVERIFY(m_form->Started());
        // '$$' is listed even for a user with no type right (see noTypeRightsGivesAnEmptyList), so
        // the IN list is never empty.
        QCOMPARE(m_form->BuildPermitTypeFilter(), QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','TC') "));
        QCOMPARE(dtmPermits->xsBicycleAccess, QStringLiteral("XX")); // a blank level reads as none
        TCvMSQuery* permits = dtmPermits->qryPermits();
        // Six seeded AD rows, six TC rows, and the two extra AD rows: XY26PMT900001 and O'NEIL-1.
        QCOMPARE(permits->RecordCount(), 6 + 6 + 2);
        for (permits->First(); !permits->Eof(); permits->Next()) {
            const QString type = permits->FieldByName(QStringLiteral("PermitCode")).AsString();
            QVERIFY2(type == QLatin1String("AD") || type == QLatin1String("TC"), qPrintable(type));
        }
        // With "FA" on a type of its own, this user may add and delete.
        QVERIFY(m_form->actAddPermit->isEnabled());
        QVERIFY(m_form->actDeletePermit->isEnabled());
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void theListOpensEmpty()
    {
        // Started without a search, so the list shows the query's placeholder condition.
        start(QStringLiteral("CLERK"), false);
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QVERIFY(permits->Active());
        QCOMPARE(permits->RecordCount(), 0);
        // SQL() holds one clause per string, and the condition is the string after "WHERE"; "1 =
        // 2" keeps the query open with no rows.
        const qsizetype where = permits->SQL().indexOf(QStringLiteral("WHERE"));
        QCOMPARE(permits->SQL().value(where + 1), QStringLiteral("1 = 2"));
        // With no current row there is nothing to view or delete.
        QVERIFY(!m_form->actViewPermit->isEnabled());
        QVERIFY(!m_form->actDeletePermit->isEnabled());
    }

    void captionStatusBarAndColours()
    {
        start(QStringLiteral("CLERK"));
        // The caption carries the current sort's name in upper case; name is the default.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: NAME]"));
        QCOMPARE(m_form->xsAccess, QStringLiteral("FA"));
        QCOMPARE(m_form->xsUserPerNo, QStringLiteral("1001"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        // The map keeps one colour per status, null status as -1; a later row of the same status
        // overwrites an earlier one, so any disagreement among rows of the same status would show
        // as a mismatch.
        const int status = permits->FieldByName(QStringLiteral("PERMITSTATUS")).Index();
        QHash<int, QColor> seen;
        for (int row = 0; row < permits->RecordCount(); ++row) {
            const QVariant value = permits->CellValue(row, status);
            seen.insert(value.isNull() ? -1 : value.toInt(),
                        m_form->StatusCellColor(row, QStringLiteral("State")).value<QColor>());
            // Only the "State" column is coloured; other columns get an invalid QVariant.
            QVERIFY(!m_form->StatusCellColor(row, QStringLiteral("LNAME")).isValid());
        }
        QCOMPARE(seen.value(0), QColor(255, 255, 0));
        QCOMPARE(seen.value(1), QColor(0, 128, 0));
        QCOMPARE(seen.value(2), QColor(0, 0, 255));
        QCOMPARE(seen.value(3), QColor(255, 0, 0));
        QCOMPARE(seen.value(4), QColor(255, 128, 0));
        QCOMPARE(seen.value(5), QColor(192, 192, 192));
        QCOMPARE(seen.value(-1), QColor(192, 192, 192));
    }

    void titleClicksSortTheListAndNameTheSort()
    {
        start(QStringLiteral("CLERK"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        // The default order is by name, with the permit number as the last key.
        QCOMPARE(permits->OrderBy(), QStringLiteral("LNAME,FNAME,MNAME,TITLE,PERMITNO"));
        auto* grid = m_form->findChild<TCvDBGrid*>(QStringLiteral("gridPermits"));
        QVERIFY(grid);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Finds the grid column bound to the field, scrolls it into view so its section has a
        // viewport position, and clicks the middle of its title.
        const auto clickTitle = [grid](const QString& field) {
            const TCvDataSetModel* model = grid->DataSetModel();
            int column = 0;
            while (column < model->columnCount() && model->ColumnField(column) != field)
                ++column;
            QHeaderView* titles = grid->horizontalHeader();
            grid->scrollTo(model->index(0, column));
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                              QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                                     titles->height() / 2));
        };

        // The first click sorts ascending and the second reverses it; the expression shows every
        // key descending, not only the clicked one.
        clickTitle(QStringLiteral("PERMITNO"));
        clickTitle(QStringLiteral("PERMITNO"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: PERMIT NUMBER]"));
        QCOMPARE(m_form->GridSorter()->SortExpression(),
                 QStringLiteral("PERMITNO DESC,LNAME DESC,FNAME DESC,MNAME DESC,TITLE DESC"));
        permits->First();
        // Descending by number, XY26PMT900001 is the greatest of all seeded numbers, since 'X'
        // sorts after 'O' and "9" after "0".
        QCOMPARE(permits->FieldByName(QStringLiteral("PermitNo")).AsString(), QStringLiteral("XY26PMT900001"));

        // The status cell's column sorts by the status name.
        clickTitle(QStringLiteral("State"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: PERMIT STATUS]"));
        QCOMPARE(m_form->xsSortOption, QStringLiteral("Permit Status"));
        QCOMPARE(permits->OrderBy(), QStringLiteral("STATUSNAME,LNAME,FNAME,MNAME,TITLE,PERMITNO"));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void openingAnExpiredPermitMarksIt()
    {
        start(QStringLiteral("CLERK"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QVERIFY(permits->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT900001")));
        // The hook starts empty; assigning a callback lets the test see the view step without a
        // details window.
        QVERIFY(!m_form->ShowPermitDetails);
        bool shown = false;
        m_form->ShowPermitDetails = [&](const QString&) {
            shown = true;
            // Inside the hook the viewed row already reads status 4, the expired status, although
            // it was seeded as 1.
            QCOMPARE(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PERMITSTATUS")).AsInteger(), 4);
        };
        m_form->actViewPermit->trigger();
        QVERIFY(shown);
        // Viewing leaves the list on the same permit, and its status cell now shows status 4's
        // orange.
        QCOMPARE(permits->FieldByName(QStringLiteral("PermitNo")).AsString(), QStringLiteral("XY26PMT900001"));
        // RecNo() counts from 1 while StatusCellColor takes a zero-based row.
        QCOMPARE(m_form->StatusCellColor(permits->RecNo() - 1, QStringLiteral("State")).value<QColor>(),
                 QColor(255, 128, 0));
        // The view query is closed again once the details hook returns.
        QVERIFY(!dtmPermits->qryViewPermit()->Active());
    }

    void viewerSeesAllAndChangesNothing()
    {
        start(QStringLiteral("VIEWER"));
        // Six rows for each of the five types VIEWER names, plus the two extra AD rows: 5 * 6 + 2
        // = 32.
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 32);
        QVERIFY(m_form->actViewPermit->isEnabled());
        // DELETE at "FA" does not enable delete when every type level is "LA".
        QVERIFY(!m_form->actAddPermit->isEnabled());
        QVERIFY(!m_form->actDeletePermit->isEnabled());
    }

    void noTypeRightsGivesAnEmptyList()
    {
        start(QStringLiteral("NOTYPES"));
        QVERIFY(m_form->Started());
        // With no type right only '$$' remains in the filter, and the search finds nothing.
        QCOMPARE(m_form->BuildPermitTypeFilter(), QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$') "));
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 0);
        QVERIFY(!m_form->actViewPermit->isEnabled());
        QVERIFY(!m_form->actAddPermit->isEnabled());
        QVERIFY(!m_form->actDeletePermit->isEnabled());
    }

    void refusedUsers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("no employee link") << "NOLINK"
                                          << "Your loginname is not linked to an employee record.  The link "
                                             "must be made to access this program.";
        QTest::newRow("no run right")
            << "NORUN"
            << "Insufficient Rights to Access this Module... Contact your System Administrator.";
    }
    void refusedUsers()
    {
        QFETCH(QString, user);
        QFETCH(QString, message);
        start(user);
        QVERIFY(!m_form->Started());
        // A refusal terminates the application as well as leaving the form not started.
        QVERIFY(TCvApplication::Terminated());
        // The refusal message is the only prompt shown.
        QCOMPARE(m_prompts->Texts(), QStringList{message});
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("user");
        // column picks which of the three expected enabled states in each item applies to this
        // user.
        QTest::addColumn<int>("column");
        // The users of init(): every right but CONFIGURE; DELETE "LA" and CONFIGURE "FA"; every type "LA".
        QTest::newRow("clerk") << "CLERK" << 0;
        QTest::newRow("without delete, with configure") << "NODELETE" << 1;
        QTest::newRow("viewer") << "VIEWER" << 2;
    }
    void menuItems()
    {
        QFETCH(QString, user);
        QFETCH(int, column);
        // Captions keep their '&' because menuItem compares them exactly; an empty shortcut means
        // the item has none.
        struct TItem
        {
            const char* menu;
            const char* caption;
            const char* shortcut;
            bool enabled[3];
        };
        static const TItem items[] = {
            {"File", "&New", "Ins", {true, true, false}},
            {"File", "&View", "Alt+P", {true, true, true}},
            {"File", "&Delete", "Alt+D", {true, false, false}},
            {"File", "E&xit", "Esc", {true, true, true}},
            {"View", "Hide &Search Bar", "", {true, true, true}},
            {"View", "Hide Saved Sea&rches", "", {true, true, true}},
            {"View", "Hide &Toolbar", "", {true, true, true}},
            {"View", "Name (Last, First, Middle, Title)", "", {true, true, true}},
            {"View", "Agency Number", "", {true, true, true}},
            {"Options", "&Find", "Space", {true, true, true}},
            {"Options", "Export Data", "", {true, true, true}},
            {"Options", "Configuration", "Alt+C", {false, true, false}},
            {"Reports", "Permits by Individual", "", {true, true, true}},
            {"Reports", "Permits by Issue Date", "", {true, true, true}},
            {"Reports", "Permits by Expiration Date", "", {true, true, true}},
            {"Help", "Help", "F1", {true, true, true}},
            {"Help", "Legend", "", {true, true, true}},
            {"Help", "About", "", {true, true, true}},
        };
        start(user);
        QVERIFY(m_form->Started());
        // Refreshes the enabled states for the current row before they are compared.
        m_form->UpdateActions();
        for (const TItem& expected : items) {
            QAction* item = menuItem(QLatin1String(expected.menu), QLatin1String(expected.caption));
            QVERIFY2(item, expected.caption);
            QCOMPARE(item->shortcut().toString(), QLatin1String(expected.shortcut));
            QVERIFY2(item->isEnabled() == expected.enabled[column], expected.caption);
        }
        // The tool bar repeats the file commands and Find.
        for (const char* button : {"btnViewPermit", "btnAddPermit", "btnDeletePermit", "btnFind", "btnExit"})
            QVERIFY2(m_form->findChild<QPushButton*>(QLatin1String(button)), button);
        // The tool bar's delete button follows the delete action's enabled state.
        QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("btnDeletePermit"))->isEnabled(),
                 m_form->actDeletePermit->isEnabled());
        // The bicycle searches are carried and stay disabled.
        for (QAction* bicycles : m_form->popBicycles->actions())
            QVERIFY(!bicycles->isEnabled());
    }

    void theListShowsWhatItHolds()
    {
        start(QStringLiteral("CLERK"));
        // A wide window gives the columns room to be fitted.
        m_form->resize(1400, 700);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto* grid = m_form->findChild<TCvDBGrid*>(QStringLiteral("gridPermits"));
        QTest::qWait(50); // the columns are fitted once the rows are in
        // The widest type name is not cut off.
        const int typeColumn = 6;
        QCOMPARE(grid->DataSetModel()->ColumnField(typeColumn), QStringLiteral("PermitType"));
        int widest = 0;
        // Each row's type text is measured in the grid's font; the column must be wider than the
        // widest of them.
        for (int row = 0; row < grid->DataSetModel()->rowCount(); ++row)
            widest = std::max(widest, grid->fontMetrics().horizontalAdvance(
                                          grid->DataSetModel()->index(row, typeColumn).data().toString()));
        QVERIFY2(grid->columnWidth(typeColumn) > widest, qPrintable(QString::number(widest)));
        // The selected row keeps its status colour in the status cell.
        QStyleOptionViewItem option;
        option.state = QStyle::State_Selected;
        const QModelIndex status = grid->DataSetModel()->index(grid->currentIndex().row(), 0);
        auto* delegate = static_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(0));
        QVERIFY(delegate);
        QImage cell(20, 20, QImage::Format_RGB32);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        option.rect = cell.rect();
        option.palette = grid->palette();
        delegate->paint(&painter, option, status);
        painter.end();
        QCOMPARE(cell.pixelColor(10, 10),
                 m_form->StatusCellColor(status.row(), QStringLiteral("State")).value<QColor>());
    }

    void sortItemsFollowTheSorter()
    {
        start(QStringLiteral("CLERK"));
        // The sort items sit in the View menu, and only one is checked at a time.
        QAction* name = menuItem(QStringLiteral("View"), QStringLiteral("Name (Last, First, Middle, Title)"));
        QAction* status = menuItem(QStringLiteral("View"), QStringLiteral("Permit Status"));
        QAction* number = menuItem(QStringLiteral("View"), QStringLiteral("Permit Number"));
        QVERIFY(name->isChecked());
        // Ascending by number, O'NEIL-1 comes first because 'O' sorts before "XY26...".
        number->trigger();
        QVERIFY(number->isChecked());
        QVERIFY(!name->isChecked());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: PERMIT NUMBER]"));
        QCOMPARE(dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString(),
                 QStringLiteral("O'NEIL-1"));
        // The status cell's title sorts by status: "Permit Status" is ticked for it.
        m_form->GridSorter()->SetSortOrder(QStringLiteral("State"), false);
        QVERIFY(status->isChecked());
        QVERIFY(!number->isChecked());
    }

    void showAndHide()
    {
        start(QStringLiteral("CLERK"));
        m_form->show();
        auto* search = m_form->findChild<QWidget*>(QStringLiteral("pnlSearch"));
        auto* buttons = m_form->findChild<QWidget*>(QStringLiteral("pnlButtons"));
        // Each toggle flips its caption between "Hide" and "Show".
        m_form->miShowHideSearchBar->trigger();
        QVERIFY(!search->isVisible());
        QCOMPARE(m_form->miShowHideSearchBar->text(), QStringLiteral("Show &Search Bar"));
        m_form->miShowHideToolbar->trigger();
        QVERIFY(!buttons->isVisible());
        QCOMPARE(m_form->miShowHideToolbar->text(), QStringLiteral("Show &Toolbar"));
        // Find brings the search bar back with the focus in its first field.
        m_form->actFind->trigger();
        QVERIFY(search->isVisible());
        QCOMPARE(m_form->focusWidget(), m_form->PermitSearch()->edLastName());
        m_form->miShowHideToolbar->trigger();
        QVERIFY(buttons->isVisible());
        QCOMPARE(m_form->miShowHideToolbar->text(), QStringLiteral("Hide &Toolbar"));
    }

    void deleteRefusedWithoutTheRight()
    {
        start(QStringLiteral("NODELETE"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        // XY26PMT000003 is the first type's status 2 row.
        QVERIFY(permits->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000003")));
        // The delete action is disabled for this user, so the handler is called directly to show
        // that it refuses on its own.
        m_form->actDeletePermitExecute();
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("User [NODELETE] does not have access to delete permit [XY26PMT000003].")});
        // The permit is still in the database.
        QCOMPARE(permitCount(QStringLiteral("XY26PMT000003")), 1);
    }

    void deleteAsksThenDeletes()
    {
        start(QStringLiteral("CLERK"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QVERIFY(permits->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000003")));
        // Clears whatever start() recorded so only the delete prompts are compared.
        m_prompts->messages.clear();
        // Declining the confirmation leaves the row in place.
        m_prompts->QueueAnswer(mrNo);
        m_form->actDeletePermit->trigger();
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("Delete Permit?")});
        QCOMPARE(permitCount(QStringLiteral("XY26PMT000003")), 1);

        // Accepting deletes the row from the database and the list, and the list returns to its
        // first record.
        m_prompts->QueueAnswer(mrYes);
        const int before = permits->RecordCount();
        m_form->actDeletePermit->trigger();
        QCOMPARE(permitCount(QStringLiteral("XY26PMT000003")), 0);
        QCOMPARE(permits->RecordCount(), before - 1);
        QCOMPARE(permits->RecNo(), 1);
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void deleteRefusedWhileAnotherWorkstationEdits()
    {
        start(QStringLiteral("CLERK"));
        // A second connection opens the same permit and puts it in edit, holding it while the form
        // tries to delete it.
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS WHERE PERMITNO = :No"),
                                {{QStringLiteral("No"), QStringLiteral("XY26PMT000004")}});
        other.Query().Edit();
        QVERIFY(dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000004")));
        // The confirmation is accepted so the delete reaches the locked row, which raises
        // ECvDBLockError and leaves the row in the database.
        m_prompts->QueueAnswer(mrYes);
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, m_form->actDeletePermitExecute());
        QCOMPARE(permitCount(QStringLiteral("XY26PMT000004")), 1);
        // Ends the other connection's edit.
        other.Query().Cancel();
    }

    void exportReadsBackAsTheListShowsIt()
    {
        // Quotes, commas, line breaks, leading zeros and NULLs in the exported columns.
        const QString key = NewUniqueKey();
        // The first row has a null MNAME, an empty TITLE, leading zeros in STATENO and an apply
        // date, and links to an MNI record.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral(
                "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, FNAME, "
                "MNAME, TITLE, STATENO, AGENCYNO, APPLYDATE, MNINO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {key, QStringLiteral("XY26PMT000777"), QStringLiteral("TC"), 1, QStringLiteral("O'NEIL, \"JR\""),
             QStringLiteral("ANN\r\nMARIE"), QVariant(QMetaType::fromType<QString>()), QString(), QStringLiteral("007"),
             QStringLiteral("0"), QDateTime(QDate(2026, 2, 3), QTime(0, 0)), QStringLiteral("XY26MNI000001")});
        // The second row's texts begin with characters a spreadsheet would read as a formula; it
        // carries an issue date and no MNI link.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, FNAME, "
                           "MNAME, TITLE, STATENO, AGENCYNO, ISSUEDATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), QStringLiteral("XY26PMT000778"), QStringLiteral("AD"), 0, QStringLiteral("O'BRIEN"),
             QStringLiteral("=1+1"), QStringLiteral("@SUM(A1)"), QStringLiteral("+"), QStringLiteral("-2"),
             QStringLiteral("\tHYPERLINK"), QDateTime(QDate(2026, 1, 5), QTime(0, 0))});
        // The holder's phone has a comma in it, and the current address (CURRENTADD 1) refers to
        // that phone through FKPHONENUM.
        m_data->Exec(QStringLiteral("MNI"),
                     QStringLiteral("INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE) VALUES (?, ?, ?)"),
                     {QStringLiteral("phone-key"), QStringLiteral("XY26MNI000001"), QStringLiteral("0555,123")});
        m_data->Exec(QStringLiteral("MNI"),
                     QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, STREET, CITY, ZIP, FKPHONENUM, "
                                    "CURRENTADD) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                     {QStringLiteral("address-key"), QStringLiteral("XY26MNI000001"), QStringLiteral("0012"),
                      QStringLiteral("MAIN \"A\" ST"), QString::fromUtf8("SÃO PAULO"), QStringLiteral("02134"),
                      QStringLiteral("phone-key")});
        start(QStringLiteral("CLERK"));
        TfraPermitSearch* search = m_form->PermitSearch();
        // "O'" matches the two rows above and no seeded row, whose names all begin "Name ".
        search->edLastName()->setText(QStringLiteral("O'"));
        search->ExecuteSearch();
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QCOMPARE(permits->RecordCount(), 2);

        QTemporaryDir folder;
        const QString fileName = folder.filePath(QStringLiteral("PermitData.csv"));
        // Yes to the export question, then the file name for the save prompt.
        m_prompts->QueueAnswer(mrYes);
        m_prompts->QueueFileName(fileName);
        m_form->miExportDataClick();
        QCOMPARE(m_prompts->messages.first().text,
                 QStringLiteral("Export displayed Permit data?\r\nThe file will be comma delimited."));
        const QList<QStringList> records = readCsv(fileName);
        // A title row and two records; in name order O'BRIEN comes before O'NEIL.
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[1][0], QStringLiteral("O'BRIEN"));
        QStringList titles;
        for (const TCvExportColumn& column : TfrmPermitMain::ExportColumns())
            titles << column.Title;
        // The title row holds the export columns' titles in their order.
        QCOMPARE(records[0], titles);
        // The values of the list; then the holder's address and phone.
        QStringList shown;
        // The first twelve exported fields must equal the list's display text for the same row;
        // list row 1 is record 2, since the file starts with the title row.
        for (const char* field : {"LNAME", "FNAME", "MNAME", "TITLE", "PERMITNO", "PermitType", "APPLYDATE",
                                  "ISSUEDATE", "EXPIREDATE", "STATUSNAME", "STATENO", "AGENCYNO"})
            shown << TCvDataSetModel::DisplayText(
                permits->CellValue(1, permits->FieldByName(QLatin1String(field)).Index()));
        QCOMPARE(records[2].mid(0, 12), shown);
        // Text a spreadsheet would run as a formula reads back as text; the date stays a date.
        QCOMPARE(records[1].mid(0, 4), (QStringList{QStringLiteral("O'BRIEN"), QStringLiteral("'=1+1"),
                                                    QStringLiteral("'@SUM(A1)"), QStringLiteral("'+")}));
        // Column 7 is the issue date, written month/day/year without leading zeros.
        QCOMPARE(records[1].mid(7, 1), QStringList{QStringLiteral("1/5/2026")});
        // Columns 10 and 11 are STATENO and AGENCYNO, where "-2" and a leading tab get the same
        // apostrophe.
        QCOMPARE(records[1].mid(10, 2), (QStringList{QStringLiteral("'-2"), QStringLiteral("'\tHYPERLINK")}));
        // Quotes, the comma and the CR LF line break come back unchanged, and "007" keeps its
        // zeros.
        QCOMPARE(records[2][0], QStringLiteral("O'NEIL, \"JR\""));
        QCOMPARE(records[2][1], QStringLiteral("ANN\r\nMARIE"));
        QCOMPARE(records[2][6], QStringLiteral("2/3/2026"));
        QCOMPARE(records[2][10], QStringLiteral("007"));
        // From column 12 on come the holder's current address and its phone; the phone's comma
        // stays within one field.
        QCOMPARE(records[2].mid(12), (QStringList{QStringLiteral("0012"), QString(), QStringLiteral("MAIN \"A\" ST"),
                                                  QString(), QString::fromUtf8("SÃO PAULO"), QString(),
                                                  QStringLiteral("02134"), QStringLiteral("0555,123")}));

        // An empty search writes nothing.
        search->edLastName()->setText(QStringLiteral("NOBODY"));
        search->ExecuteSearch();
        // The old file is removed first, so its absence afterwards shows that nothing was written.
        QFile::remove(fileName);
        m_prompts->QueueAnswer(mrYes);
        m_prompts->QueueFileName(fileName);
        m_form->miExportDataClick();
        QVERIFY(!QFile::exists(fileName));
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    // A name typed without an extension gets ".csv", and an existing file of that name is replaced
    // only when the clerk agrees.
    void exportAsksBeforeReplacingATypedName()
    {
        // LEE gives the export a row whose quoted name proves the file was rewritten.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {NewUniqueKey(), QStringLiteral("XY26PMT000779"), QStringLiteral("AD"), 0, QStringLiteral("LEE")});
        start(QStringLiteral("CLERK"));
        m_form->PermitSearch()->ExecuteSearch();
        QTemporaryDir folder;
        const QString typed = folder.filePath(QStringLiteral("PermitData"));
        const QString target = typed + QStringLiteral(".csv");
        // An unreadable or missing file reads as an empty array.
        auto contents = [&target] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        // Yes to the export, the name without extension, then No when asked to replace.
        m_prompts->QueueAnswer(mrYes);
        m_prompts->QueueFileName(typed);
        m_prompts->QueueAnswer(mrNo);
        m_form->miExportDataClick();
        QCOMPARE(m_prompts->fileFilters,
                 QStringList{QStringLiteral("Comma Separated Values (*.csv);;Text Files (*.txt);;All Files (*)")});
        // Two prompts: the export question and the replace question, naming the file with native
        // separators.
        QCOMPARE(m_prompts->messages.size(), 2);
        QCOMPARE(m_prompts->messages.last().text,
                 QDir::toNativeSeparators(target) + QStringLiteral(" already exists.\nDo you want to replace it?"));
        // Declining the replacement leaves the old contents in place.
        QCOMPARE(contents(), QByteArray("keep me"));

        // The same steps with Yes to the replacement overwrite the file with the export.
        m_prompts->QueueAnswer(mrYes);
        m_prompts->QueueFileName(typed);
        m_prompts->QueueAnswer(mrYes);
        m_form->miExportDataClick();
        QVERIFY(contents().contains("\"LEE\""));
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void closingAsksFirst()
    {
        start(QStringLiteral("CLERK"));
        m_form->show();
        // Answering No keeps the window open, so close() returns false; Yes lets it close.
        m_prompts->QueueAnswer(mrNo);
        QVERIFY(!m_form->close());
        m_prompts->QueueAnswer(mrYes);
        QVERIFY(m_form->close());
        QCOMPARE(m_prompts->Texts().last(), QStringLiteral("Are you sure you want to exit?"));
    }
};

PR_TEST_MAIN(TestPermitMain)
#include "tst_db_permitmain.moc"
