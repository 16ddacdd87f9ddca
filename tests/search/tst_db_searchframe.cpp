/*
 * Exercises the general search frame over a real query against a Persons table built fresh for
 * each test on the back end that TTestDatabase::Backend() names. TTestSearchFrame builds three
 * pages (names, permit type and number, application date), binds the query, registers one filter
 * group per page and opens the query empty. Each init creates the login data, the table, five rows
 * and a shown window holding the frame beside an outside edit. Tests drive the frame by keys,
 * clicks and direct calls, then read the query's rows, the count label and the prompts kept by
 * TScriptedPrompts. The fixed clock is installed for the whole case, so relative date presets
 * resolve against one known day.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSearchLib.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "dmMastCfg.h"
#include "faKesmoSearch.h"
#include "faRelativeDateRangeFilterControl.h"
#include "LoginTestData.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utFilterList.h"
#include "utFilterWidgets.h"
#include "utRelativeDateRangeFilterUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>
#include <QVBoxLayout>

namespace {

// A search frame of three pages over a table of people and their permits.
class TTestSearchFrame : public TfraKesmoSearch
{
public:
    // Pages are added in tab order, so the person, permit and date pages get indices 0, 1 and 2;
    // the tests find the advanced page at index 3. The steps run in order: the edits exist before
    // the filters that bind them, and SetDataSet comes before InitializeFilters, which reads
    // DataSet().
    TTestSearchFrame(TCvCustomMSQuery* query, QWidget* parent = nullptr) : TfraKesmoSearch(parent)
    {
        auto* person = new QWidget;
        edLastName = addEdit(person, "edLastName");
        edFirstName = addEdit(person, "edFirstName");
        AddSearchPage(person, QStringLiteral("Person (&1)"));
        auto* permit = new QWidget;
        edPermitType = addEdit(permit, "edPermitType");
        edPermitNumber = addEdit(permit, "edPermitNumber");
        // This comes on top of the EditExit connection that addEdit gives every edit.
        // numberEditsUseTheInstallationsAgency shows that leaving this edit puts a typed number
        // into its full form.
        connect(edPermitNumber, &QLineEdit::editingFinished, this, &TfraKesmoSearch::ReportNumberEditExit);
        AddSearchPage(permit, QStringLiteral("Permit (&2)"));
        auto* date = new QWidget;
        // The date control fills its own page. Its filter is set up in InitializeFilters with
        // group 2 so that it belongs to this page.
        ApplicationDate = new TfraRelativeDateRangeFilterControl(date);
        (new QVBoxLayout(date))->addWidget(ApplicationDate);
        AddSearchPage(date, QStringLiteral("Date (&3)"));

        SetDataSet(query);
        InitializeFilters(FilterList());
        // The query is opened with no rows: startsEmptyOnThePersonPage sees it active with a
        // record count of 0.
        FilterList()->OpenEmptyDataSet();
        // Only group 0 is enabled at first, so the person fields are usable and the permit fields
        // start disabled.
        FilterList()->SetGroupsEnabled({0}, true);
        FilterList()->UpdateAllControls();
    }

    // These fields are public so the tests can type into them directly.
    QLineEdit* edLastName;
    QLineEdit* edFirstName;
    QLineEdit* edPermitType;
    QLineEdit* edPermitNumber;
    TfraRelativeDateRangeFilterControl* ApplicationDate;

protected:
    // Group indices match the page indices: 0 for the names, 1 for the permit fields and 2 for the
    // date. The advanced test relies on this when it checks which conditions are combined.
    void InitializeFilters(TFilterList* filterList) override
    {
        // The list must be bound to the frame's dataset before any filter is added.
        filterList->SetDataSet(DataSet());
        addFilter(filterList, "LName", edLastName, "Last Name", 0);
        addFilter(filterList, "FName", edFirstName, "First Name", 0);
        // The date filter object belongs to the control. It is configured here rather than
        // created, then added to the list like the string filters.
        TRelativeDateRangeFilterUI* applied = ApplicationDate->RelativeDateRangeFilter();
        applied->SetFieldName(QStringLiteral("ApplyDate"));
        applied->SetGroupIndex(2);
        applied->SetFieldTitle(QStringLiteral("Application Date"));
        filterList->Add(applied);
        addFilter(filterList, "PermitType", edPermitType, "Permit Type", 1);
        addFilter(filterList, "PermitNo", edPermitNumber, "Permit Number", 1);
        filterList->UpdateAllControls();
    }

private:
    // Creates a named edit on a page and connects it to EditExit. The page's layout is created on
    // the first call only.
    QLineEdit* addEdit(QWidget* page, const char* name)
    {
        // Qt refuses a second layout on a widget that already has one, so later edits reuse the
        // first layout.
        if (!page->layout())
            new QVBoxLayout(page);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(name));
        page->layout()->addWidget(edit);
        connect(edit, &QLineEdit::editingFinished, this, &TfraKesmoSearch::EditExit);
        return edit;
    }
    // Registers a non-exact string filter on a column. In the tests a typed "sm" finds rows a, b
    // and d, so case does not matter and a leading part of the value is enough.
    static void addFilter(TFilterList* list, const char* field, QLineEdit* edit, const char* title, int group)
    {
        auto* filter = new TStringFilter(QLatin1String(field));
        // The edit is wrapped with FilterControl and becomes the filter's own edit, so the filter
        // reads, saves and clears that edit's text.
        filter->SetCustomEdit(FilterControl(edit));
        filter->SetExactMatch(false);
        filter->SetGroupIndex(group);
        filter->SetFieldTitle(QLatin1String(title));
        list->Add(filter);
    }
};

} // namespace

// The general search frame over a real query on both back ends: keys, count, row cap, modes and
// search strings; also the number template of a real installation.
class TestDbSearchFrame : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))};
    // Recreated in each init, so every test gets its own fixture database.
    std::unique_ptr<TLoginTestData> m_data;
    // Records the texts and types of the messages the frame shows; rowCapTurnsTheCountRed reads
    // them.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TCvMSQuery> m_query;
    // Owns the frame and the outside edit. Resetting it deletes both.
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_outside = nullptr;
    // Owned by m_window, so it dangles once a test resets m_window.
    TTestSearchFrame* m_frame = nullptr;
    // Counts OnSearchComplete calls from m_frame and is reset in each init.
    int m_searches = 0;

    // Each row is stored at 9:00 on the given day. The value goes through
    // TCvSqlDialect::ToDatabase so it is in the form the connected back end takes.
    void insert(const QString& key, const QString& last, const QString& first, const QString& type,
                const QString& number, const QDate& applied)
    {
        m_conn->ExecSQL(QStringLiteral("INSERT INTO Persons (UniqueKey, LName, FName, PermitType, PermitNo, ApplyDate) "
                                       "VALUES (?, ?, ?, ?, ?, ?)"),
                        {key, last, first, type, number, TCvSqlDialect::ToDatabase(QDateTime(applied, QTime(9, 0)))});
    }

    // Walks the query from its first row, which moves its cursor. The keys are sorted so that
    // comparisons do not depend on the order rows come back in.
    QStringList keysFound() const
    {
        QStringList keys;
        for (m_query->First(); !m_query->Eof(); m_query->Next())
            keys << m_query->FieldByName(QStringLiteral("UniqueKey")).AsString();
        keys.sort();
        return keys;
    }

    // The new frame has no parent and shares m_query with m_frame. Because its constructor reopens
    // that query empty, callers reset m_window first.
    std::unique_ptr<TTestSearchFrame> newFrame() const { return std::make_unique<TTestSearchFrame>(m_query.get()); }
    QTabWidget* pages(TfraKesmoSearch* frame) const
    {
        // "pcSearch" is the tab widget's object name in the base frame.
        return frame->findChild<QTabWidget*>(QStringLiteral("pcSearch"));
    }
    QLabel* countLabel() const { return m_frame->findChild<QLabel*>(QStringLiteral("lblResultCount")); }
    QCheckBox* advancedBox() const { return m_frame->findChild<QCheckBox*>(QStringLiteral("ckAdvancedSearchEnabled")); }
    // init writes the SQL as four lines with WHERE third, so this returns the condition line that
    // a search rewrites; it holds "1 = 1" before any search. Without a WHERE line, indexOf gives
    // -1 and the first line is returned.
    QString conditionLine() const { return m_query->SQL().at(m_query->SQL().indexOf(QStringLiteral("WHERE")) + 1); }
    // Returns nullptr when no menu item has the caption; datePresetRoundTrips triggers the result
    // without checking it.
    QAction* presetItem(TTestSearchFrame* frame, const QString& caption) const
    {
        for (QAction* item : frame->ApplicationDate->PresetsMenu()->actions())
            if (item->text() == caption)
                return item;
        return nullptr;
    }

private slots:
    // The clock is installed once for the whole case and removed after the last test.
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    // Each test starts from a new database, table, rows, query and window. Waiting for the window
    // to become active lets key clicks and focus checks behave as they do in use.
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(), qPrintable(m_data->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_data->Database().ConnectionString(QStringLiteral("PERMITS")));
        m_conn->Connect();
        // ExpandTypes replaces the %KEY%, %TEXT% and %DATETIME% markers with the column types of
        // the current back end.
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral(
                                "CREATE TABLE Persons (UniqueKey %KEY% NOT NULL PRIMARY KEY, LName %TEXT%, "
                                "FName %TEXT%, PermitType %TEXT%, PermitNo %TEXT%, ApplyDate %DATETIME%)")));
        // Five rows: a and e are dated on the clock's day and b, c and d earlier; a, c and e are
        // TAXI permits; the last names of a, b and d begin with SM.
        insert(QStringLiteral("a"), QStringLiteral("SMITH"), QStringLiteral("JOHN"), QStringLiteral("TAXI"),
               QStringLiteral("XY26PMT000001"), QDate(2026, 12, 9));
        insert(QStringLiteral("b"), QStringLiteral("SMALL"), QStringLiteral("ANNA"), QStringLiteral("GUN"),
               QStringLiteral("XY26PMT000002"), QDate(2026, 12, 1));
        insert(QStringLiteral("c"), QStringLiteral("JONES"), QStringLiteral("JOHN"), QStringLiteral("TAXI"),
               QStringLiteral("XY26PMT000012"), QDate(2026, 11, 2));
        insert(QStringLiteral("d"), QStringLiteral("SMITH"), QStringLiteral("JANE"), QStringLiteral("BIKE"),
               QStringLiteral("XY25PMT000040"), QDate(2025, 6, 30));
        insert(QStringLiteral("e"), QStringLiteral("BROWN"), QStringLiteral("ED"), QStringLiteral("TAXI"),
               QStringLiteral("XY26PMT000005"), QDate(2026, 12, 9));
        m_query = std::make_unique<TCvMSQuery>();
        m_query->SetConnection(m_conn.get());
        // The SQL is kept as separate lines so that conditionLine can find the line after WHERE.
        m_query->SetSQL({QStringLiteral("SELECT UniqueKey, LName, FName, PermitType, PermitNo, ApplyDate"),
                         QStringLiteral("FROM Persons"), QStringLiteral("WHERE"), QStringLiteral("1 = 1")});

        // The frame with a control outside it in the same window.
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_frame = new TTestSearchFrame(m_query.get(), m_window.get());
        m_outside = new QLineEdit(m_window.get());
        layout->addWidget(m_frame);
        layout->addWidget(m_outside);
        m_searches = 0;
        // Every completed search of m_frame is counted, so a test can tell whether a key or call
        // ran a search.
        m_frame->OnSearchComplete = [this](TfraKesmoSearch*) { ++m_searches; };
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Objects are freed in dependency order: the frame uses the query and the query uses the
    // connection. dtmMastCfg, set only by numberEditsUseTheInstallationsAgency, is deleted and
    // cleared before the login data goes; deleting a null pointer does nothing.
    void cleanup()
    {
        m_window.reset();
        m_query.reset();
        m_conn.reset();
        delete dtmMastCfg;
        dtmMastCfg = nullptr;
        m_data.reset();
        m_prompts.reset();
    }

    // At the start the Advanced tab at index 3 is hidden, and only the person page's fields are
    // enabled.
    void startsEmptyOnThePersonPage()
    {
        QVERIFY(m_query->Active());
        QCOMPARE(m_query->RecordCount(), 0);
        QCOMPARE(pages(m_frame)->currentIndex(), 0);
        QVERIFY(pages(m_frame)->isTabVisible(3) == false);
        QVERIFY(m_frame->edLastName->isEnabled());
        QVERIFY(!m_frame->edPermitType->isEnabled());
        QCOMPARE(countLabel()->text(), QStringLiteral("0"));
    }

    // F8 runs the search, F9 hands the current state and summary to OnSaveSearch, and F10 clears
    // the fields and focuses the first one without searching.
    void keysRunSearchSaveAndClear()
    {
        m_frame->edLastName->setFocus();
        QTest::keyClicks(m_frame->edLastName, QStringLiteral("sm"));
        QTest::keyClick(m_frame->edLastName, Qt::Key_F8);
        QCOMPARE(keysFound(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
        QCOMPARE(countLabel()->text(), QStringLiteral("3"));
        QCOMPARE(m_searches, 1);
        // A search that has just run leaves the filter list unmodified.
        QVERIFY(!m_frame->FilterList()->Modified());

        QString savedState;
        QString savedSummary;
        m_frame->OnSaveSearch = [&](const QString& state, const QString& summary) {
            savedState = state;
            savedSummary = summary;
        };
        m_frame->edFirstName->setFocus();
        // "JO" is typed after the search and never searched, yet F9 still saves it.
        QTest::keyClicks(m_frame->edFirstName, QStringLiteral("JO"));
        QTest::keyClick(m_frame->edFirstName, Qt::Key_F9);
        // Across these tests, the first digit of a saved state is the page index and the second is
        // the advanced flag, so "00" means the person page in simple mode.
        QVERIFY(savedState.startsWith(QStringLiteral("00")));
        const QStringList lines = savedSummary.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("PERSON SEARCH"));
        QVERIFY(lines.at(2).contains(QStringLiteral("Last Name")) && lines.at(2).endsWith(QStringLiteral(": sm")));
        QVERIFY(lines.at(3).contains(QStringLiteral("First Name")) && lines.at(3).endsWith(QStringLiteral(": JO")));
        // The summary has a title line, then a rule of '=' as long as the longest field line, then
        // one line for each filled field.
        QCOMPARE(lines.at(1), QString(std::max(lines.at(2).size(), lines.at(3).size()), QLatin1Char('=')));

        QTest::keyClick(m_frame->edFirstName, Qt::Key_F10);
        QVERIFY(m_frame->edLastName->text().isEmpty());
        QVERIFY(m_frame->edFirstName->text().isEmpty());
        QVERIFY(m_frame->edLastName->hasFocus());
        // The count is still 1, so F10 did not run a search.
        QCOMPARE(m_searches, 1);
    }

    void enterSearchesOnlyInsideTheFrame()
    {
        m_frame->edLastName->setFocus();
        QTest::keyClicks(m_frame->edLastName, QStringLiteral("JON"));
        // Return in the edit outside the frame must not run a search.
        QTest::keyClick(m_outside, Qt::Key_Return);
        QCOMPARE(m_searches, 0);
        QTest::keyClick(m_frame->edLastName, Qt::Key_Return);
        QCOMPARE(m_searches, 1);
        // "JON" matches only row c.
        QCOMPARE(keysFound(), QStringList{QStringLiteral("c")});
    }

    // The table has five rows and a search with no values returns all of them. A limit of 5 is
    // reached and counts as capped; a limit of 6 is not reached; 0 means no limit.
    void rowCapTurnsTheCountRed_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("capped");
        QTest::newRow("exactly the cap") << 5 << true;
        QTest::newRow("one below the cap") << 6 << false;
        QTest::newRow("no cap") << 0 << false;
    }
    void rowCapTurnsTheCountRed()
    {
        QFETCH(int, limit);
        QFETCH(bool, capped);
        m_frame->FilterList()->SetResultsLimit(limit);
        m_frame->ExecuteSearch();
        QCOMPARE(countLabel()->text(), QStringLiteral("5"));
        // The count is red exactly when the search reached the limit.
        QCOMPARE(countLabel()->palette().color(QPalette::WindowText) == QColor(Qt::red), capped);
        const QStringList expected =
            capped ? QStringList{QStringLiteral(
                         "Requested search was limited to the first 5 matches.\r\n\t     Please be more specific.")}
                   : QStringList{};
        QCOMPARE(m_prompts->Texts(), expected);
        // Either nothing was shown, or the first message is a warning.
        QCOMPARE(m_prompts->messages.isEmpty() || m_prompts->messages.first().type == TMsgDlgType::mtWarning, true);
        // A refresh by the owner shows the colour without the warning.
        m_prompts->messages.clear();
        // Passing false refreshes the count and its colour without showing the warning again.
        m_frame->UpdateResultCountDisplay(false);
        QCOMPARE(countLabel()->palette().color(QPalette::WindowText) == QColor(Qt::red), capped);
        QVERIFY(m_prompts->messages.isEmpty());
        // Clearing the results resets the count to 0 and removes the red.
        m_frame->ClearSearchResults();
        QCOMPARE(countLabel()->text(), QStringLiteral("0"));
        QVERIFY(countLabel()->palette().color(QPalette::WindowText) != QColor(Qt::red));
    }

    // In simple mode, changing page clears the fields of the page left and enables the page shown,
    // so only the permit condition is applied: TAXI finds a, c and e.
    void simpleSearchUsesThePageShown()
    {
        QTest::keyClicks(m_frame->edLastName, QStringLiteral("SM"));
        pages(m_frame)->setCurrentIndex(1);
        QVERIFY(m_frame->edLastName->text().isEmpty());
        QVERIFY(m_frame->edPermitType->isEnabled());
        QTest::keyClicks(m_frame->edPermitType, QStringLiteral("TAXI"));
        m_frame->ExecuteSearch();
        QCOMPARE(keysFound(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
        QVERIFY(!conditionLine().contains(QStringLiteral("LName")));
    }

    void advancedSearchCombinesPagesAndRoundTrips()
    {
        // The click lands five pixels from the left edge, on the check box's indicator, so the box
        // toggles as it would under a user's click.
        QTest::mouseClick(advancedBox(), Qt::LeftButton, {}, QPoint(5, advancedBox()->height() / 2));
        QVERIFY(m_frame->AdvancedSearchEnabled());
        QVERIFY(pages(m_frame)->isTabVisible(3));
        QTest::keyClicks(m_frame->edLastName, QStringLiteral("SM"));
        pages(m_frame)->setCurrentIndex(1);
        // Advanced mode keeps the values of every page when the tab changes.
        QCOMPARE(m_frame->edLastName->text(), QStringLiteral("SM"));
        QTest::keyClicks(m_frame->edPermitType, QStringLiteral("TAXI"));
        m_frame->ExecuteSearch();
        // The two pages' conditions are joined with AND: SM and TAXI together match only row a.
        QCOMPARE(keysFound(), QStringList{QStringLiteral("a")});
        // The first page's condition, then the second's (PostgreSQL writes a prefix over the folded column).
        QVERIFY(conditionLine().startsWith(QStringLiteral("((")));
        const QString condition = conditionLine();
        QVERIFY(condition.indexOf(QStringLiteral("LName")) < condition.indexOf(QStringLiteral(")) AND ((")));
        QVERIFY(condition.indexOf(QStringLiteral(")) AND ((")) < condition.indexOf(QStringLiteral("PermitType")));
        // After an advanced search the frame moves to the Advanced page and fills its summary
        // memo.
        QCOMPARE(pages(m_frame)->currentIndex(), 3);
        const QString memo = m_frame->findChild<QPlainTextEdit*>(QStringLiteral("mmSummary"))->toPlainText();
        QVERIFY(memo.contains(QStringLiteral("Last Name")) && memo.contains(QStringLiteral("Permit Type")));

        const QString saved = m_frame->SearchString();
        // "31" means page 3 with the advanced flag set.
        QVERIFY(saved.startsWith(QStringLiteral("31")));
        QVERIFY(m_frame->SearchSummary().startsWith(QStringLiteral("ADVANCED SEARCH\r\n")));

        // A fresh frame loads it: advanced mode, the Advanced page, and the search run at once.
        m_window.reset();
        auto loaded = newFrame();
        // The new frame's constructor reopened the shared query empty, so any rows found later
        // come from the loaded search.
        QCOMPARE(m_query->RecordCount(), 0);
        int searches = 0;
        loaded->OnSearchComplete = [&searches](TfraKesmoSearch*) { ++searches; };
        loaded->SetSearchString(saved);
        // SetSearchString runs the search as soon as it has loaded the string.
        QCOMPARE(searches, 1);
        QVERIFY(loaded->AdvancedSearchEnabled());
        QCOMPARE(pages(loaded.get())->currentIndex(), 3);
        QCOMPARE(loaded->edLastName->text(), QStringLiteral("SM"));
        QCOMPARE(loaded->edPermitType->text(), QStringLiteral("TAXI"));
        QCOMPARE(keysFound(), QStringList{QStringLiteral("a")});
        // Saving again gives back the same string that was loaded.
        QCOMPARE(loaded->SearchString(), saved);
    }

    // Unticking Adv Search while its page is shown leaves the page Qt shows in its place set up as
    // when chosen by its tab: the same fields enabled, the first of them focused.
    void uncheckingAdvancedSearchOnItsPageLeavesAWorkingPage()
    {
        // Collects the enabled state of each tab-focusable child in findChildren order, which
        // gives two lists that can be compared field by field.
        const auto fieldsEnabled = [](QWidget* page) {
            QList<bool> enabled;
            for (const QWidget* field : page->findChildren<QWidget*>())
                if (field->focusPolicy() & Qt::TabFocus)
                    enabled << field->isEnabled();
            return enabled;
        };
        const auto clickAdvanced = [this] {
            QTest::mouseClick(advancedBox(), Qt::LeftButton, {}, QPoint(5, advancedBox()->height() / 2));
        };
        // Tick, go to the Advanced page, then untick there. The current tab gets hidden, so Qt
        // shows another page in its place.
        clickAdvanced();
        pages(m_frame)->setCurrentIndex(3);
        clickAdvanced();
        QVERIFY(!m_frame->AdvancedSearchEnabled());
        const int shown = pages(m_frame)->currentIndex();
        QVERIFY(shown != 3);
        QWidget* page = pages(m_frame)->currentWidget();
        const QList<bool> left = fieldsEnabled(page);
        QVERIFY(left.contains(true));
        // Focus can move after further events are processed, so the check is retried until it
        // holds or times out.
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()));

        // Leaving the page and returning by its tab must give the same enabled states that were
        // seen right after unticking.
        pages(m_frame)->setCurrentIndex(shown == 0 ? 1 : 0);
        pages(m_frame)->setCurrentIndex(shown);
        QCOMPARE(left, fieldsEnabled(page));
    }

    // The Today preset matches the two rows dated on the clock's day, a and e. The saved "20"
    // means page 2 in simple mode.
    void datePresetRoundTrips()
    {
        pages(m_frame)->setCurrentIndex(2);
        presetItem(m_frame, QStringLiteral("Today"))->trigger();
        m_frame->ExecuteSearch();
        QCOMPARE(keysFound(), (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
        const QString saved = m_frame->SearchString();
        QVERIFY(saved.startsWith(QStringLiteral("20")));
        QVERIFY(m_frame->SearchSummary().startsWith(QStringLiteral("DATE SEARCH\r\n")));

        m_window.reset();
        auto loaded = newFrame();
        loaded->SetSearchString(saved);
        // Loading restores the preset ID, moves to the date page and shows the control's custom
        // edit.
        QCOMPARE(loaded->ApplicationDate->RelativeDateRangeFilter()->CurrentPresetID(), QStringLiteral("Today"));
        QCOMPARE(pages(loaded.get())->currentIndex(), 2);
        QVERIFY(!loaded->ApplicationDate->CustomEdit()->isHidden());
        QCOMPARE(keysFound(), (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    }

    // Each string is broken in one way: the first character is not a page digit, page 7 does not
    // exist, the second character is not a Boolean, or the string is empty.
    void badSearchStringsClearAndRaise_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no page digit") << "x0";
        QTest::newRow("no such page") << "70";
        QTest::newRow("no Boolean") << "0x";
        QTest::newRow("empty") << "";
    }
    void badSearchStringsClearAndRaise()
    {
        QFETCH(QString, text);
        QTest::keyClicks(m_frame->edLastName, QStringLiteral("SM"));
        // A bad string raises EConvertError, and the fields are cleared even though nothing was
        // searched.
        QVERIFY_THROWS_EXCEPTION(EConvertError, m_frame->SetSearchString(text));
        QVERIFY(m_frame->edLastName->text().isEmpty());
        QCOMPARE(m_searches, 0);
    }

    // dtmMastCfg is created here and deleted in cleanup. Number templates are built from the
    // installation's configuration with the code upper-cased, and PrefillNumberEdit writes such a
    // template into an edit.
    void numberEditsUseTheInstallationsAgency()
    {
        dtmMastCfg = new TdtmMastCfg;
        QCOMPARE(BuildNumberTemplate(QStringLiteral("pmt")), QStringLiteral("XY26PMT"));
        QLineEdit edit;
        PrefillNumberEdit(&edit, QStringLiteral("MNI"));
        QCOMPARE(edit.text(), QStringLiteral("XY26MNI"));
        // Leaving the frame's number edit puts it into normal form before the search reads it.
        pages(m_frame)->setCurrentIndex(1);
        QTest::keyClicks(m_frame->edPermitNumber, QStringLiteral("xy26pmt5"));
        // editingFinished is emitted directly, so the test does not depend on focus leaving the
        // edit.
        emit m_frame->edPermitNumber->editingFinished();
        // The lower-case entry is upper-cased and its serial padded with zeros to six digits,
        // giving row e's number.
        QCOMPARE(m_frame->edPermitNumber->text(), QStringLiteral("XY26PMT000005"));
        m_frame->ExecuteSearch();
        QCOMPARE(keysFound(), QStringList{QStringLiteral("e")});
    }
};

// The moc include is needed because this .cpp file declares a Q_OBJECT class.
PR_TEST_MAIN(TestDbSearchFrame)
#include "tst_db_searchframe.moc"
