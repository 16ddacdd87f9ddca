/*
 * Tests the relative date-range filter control and the filter it hands out, with no database
 * involved. The clock is fixed at Wednesday 9 December 2026, 14:30, so every expected date is
 * constant. init builds a fresh control for each test and takes ownership of its filter; cleanup
 * releases the filter first and then the control. Each test selects presets through menu actions,
 * spin-button signals or typed picker dates. It then checks which widgets are shown, the text in
 * the custom edit, and the SQL condition the filter renders in the SQLite dialect.
 */
#include "CvClock.h"
#include "CvSpinButton.h"
#include "CvSqlDialect.h"
#include "DateTyping.h"
#include "faRelativeDateRangeFilterControl.h"
#include "TestMain.h"
#include "utRelativeDateRangeFilterUI.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

// The date-range line: its presets, menu, spin buttons and pickers, without a database.
class TestDateRangeControl : public QObject
{
    Q_OBJECT

    // Wednesday.
    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))};
    // Recreated by init for every test function, so a preset chosen in one test never carries into
    // the next.
    std::unique_ptr<TfraRelativeDateRangeFilterControl> m_control;
    // Holds the filter object returned by the control; init takes ownership of it here, and
    // cleanup destroys it before the control that produced it.
    std::unique_ptr<TRelativeDateRangeFilterUI> m_filter;

    // Finds a preset action by its exact visible caption and returns nullptr when no action's text
    // matches.
    QAction* menuItem(const QString& caption) const
    {
        for (QAction* item : m_control->PresetsMenu()->actions())
            if (item->text() == caption)
                return item;
        return nullptr;
    }
    // Renders the filter's condition in the SQLite dialect; an empty string means the filter adds
    // no condition. With field D, one picked day gives the BETWEEN text checked in
    // pickersDragTheOtherEndAlong.
    QString condition() const { return m_filter->FilterStr(TCvSqlDialect(TCvProvider::SQLite)); }
    // Uses isHidden rather than isVisible because most tests never show the control, and isVisible
    // is false for every child of a window that was never shown.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

private slots:
    // Every relative date below is computed from this fixed clock, so "today" is always 9 December
    // 2026.
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }
    void init()
    {
        m_control = std::make_unique<TfraRelativeDateRangeFilterControl>();
        // Whoever reads the filter owns it, as a filter list would.
        m_filter.reset(m_control->RelativeDateRangeFilter());
        // D is the field name that appears in every expected SQL condition in this file.
        m_filter->SetFieldName(QStringLiteral("D"));
        m_filter->SetEnabled(true);
    }
    void cleanup()
    {
        m_filter.reset();
        m_control.reset();
    }

    void startsWithRangeAndTheSixteenPresets()
    {
        // A second call returns the same object init already took, not a new filter.
        QCOMPARE(m_control->RelativeDateRangeFilter(), m_filter.get());
        const QStringList ids{QStringLiteral("Range"),
                              QStringLiteral("PreviousXDays"),
                              QStringLiteral("NextXDays"),
                              QStringLiteral("OverXDaysPast"),
                              QStringLiteral("OverXYearsPast"),
                              QStringLiteral("OverXDaysFuture"),
                              QStringLiteral("OverXYearsFuture"),
                              QStringLiteral("Today"),
                              QStringLiteral("Yesterday"),
                              QStringLiteral("Tomorrow"),
                              QStringLiteral("ThisWeek"),
                              QStringLiteral("ThisMonth"),
                              QStringLiteral("ThisYear"),
                              QStringLiteral("LastWeek"),
                              QStringLiteral("LastMonth"),
                              QStringLiteral("LastYear")};
        QCOMPARE(m_filter->Presets(), ids);
        QCOMPARE(m_filter->CurrentPresetID(), QStringLiteral("Range"));
        QCOMPARE(m_filter->DefaultPresetID(), QStringLiteral("Range"));
        QVERIFY(shown(m_control->FromDatePicker()) && shown(m_control->ToDatePicker()));
        QVERIFY(!shown(m_control->CustomEdit()));
        QVERIFY(!shown(m_control->FromSpinButton()) && !shown(m_control->ToSpinButton()));
        // Range with no dates picked contributes no condition at all.
        QCOMPARE(condition(), QString());

        // Every menu item opens the preset its caption names; none is ever checked.
        const QList<QAction*> items = m_control->PresetsMenu()->actions();
        QStringList captions;
        for (const QAction* item : items)
            captions << item->text();
        QCOMPARE(
            captions,
            (QStringList{QStringLiteral("Range"), QStringLiteral("Previous x days(s)"), QStringLiteral("Next x day(s)"),
                         QStringLiteral("Over x day(s) past"), QStringLiteral("Over x day(s) future"),
                         QStringLiteral("Over x year(s) past"), QStringLiteral("Over x year(s) future"),
                         QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("Tomorrow"),
                         QStringLiteral("This week"), QStringLiteral("This month"), QStringLiteral("This year"),
                         QStringLiteral("Last week"), QStringLiteral("Last month"), QStringLiteral("Last year")}));
        // Each action's data is an index into Presets, not its menu position: the menu lists the
        // day-future item before the year-past item, while Presets has them the other way round.
        for (QAction* item : items) {
            item->trigger();
            QCOMPARE(m_filter->CurrentPresetID(), ids.at(item->data().toInt()));
            QVERIFY(!item->isChecked());
        }
        // Last year is the final menu item, so it is the preset left selected once the loop ends.
        QCOMPARE(m_filter->CurrentPresetID(), QStringLiteral("LastYear"));
        menuItem(QStringLiteral("Over x day(s) future"))->trigger();
        QCOMPARE(m_filter->CurrentPresetID(), QStringLiteral("OverXDaysFuture"));
    }

    void bothDatesAreEquallyWide()
    {
        // Widths are assigned only after the widget is laid out and exposed, so it is shown and
        // waited on before the pickers are compared.
        m_control->resize(600, m_control->sizeHint().height());
        m_control->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_control.get()));
        QCOMPARE(m_control->ToDatePicker()->width(), m_control->FromDatePicker()->width());
    }

    void presetsShowTheirControls()
    {
        menuItem(QStringLiteral("Previous x days(s)"))->trigger();
        QVERIFY(shown(m_control->CustomEdit()) && shown(m_control->FromSpinButton()));
        QVERIFY(!shown(m_control->ToSpinButton()) && !shown(m_control->FromDatePicker()));
        // With today 9 December, Previous 1 day(s) spans 8 to 9 December, and the edit holds text
        // only; the number itself is changed through the spin buttons.
        QCOMPARE(m_control->CustomEdit()->text(), QStringLiteral("Previous 1 day(s) (12/8/2026 to 12/9/2026)"));
        QVERIFY(m_control->CustomEdit()->isReadOnly());
        menuItem(QStringLiteral("This week"))->trigger();
        QVERIFY(shown(m_control->CustomEdit()));
        QVERIFY(!shown(m_control->FromSpinButton()) && !shown(m_control->ToSpinButton()));
        // The week containing Wednesday 9 December runs from Sunday 6 to Saturday 12 December, and
        // this preset has no number for either arrow to change.
        QCOMPARE(m_control->CustomEdit()->text(), QStringLiteral("This week (12/6/2026 to 12/12/2026)"));
        // A disabled filter disables the whole line.
        m_filter->SetEnabled(false);
        // The custom edit and the menu button follow the filter's enabled flag without any call on
        // the control.
        QVERIFY(!m_control->CustomEdit()->isEnabled());
        QVERIFY(!m_control->MenuButton()->isEnabled());
    }

    void spinArrowsMoveTheNumberShown_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("fromButton");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("description");
        // Each row gives a preset caption, which arrow to use (from or to), the direction and the
        // click count, followed by the expected description. All six numbered presets start at 1,
        // so six up-clicks on Previous give 7, and two down-clicks on an Over preset give -1.
        QTest::newRow("previous up") << "Previous x days(s)" << true << true << 6 << "Previous 7 day(s)";
        // Previous 0 day(s) is the floor: one more would start after today ends.
        QTest::newRow("previous down stops at 0") << "Previous x days(s)" << true << false << 3 << "Previous 0 day(s)";
        QTest::newRow("next up") << "Next x day(s)" << false << true << 2 << "Next 3 day(s)";
        QTest::newRow("next down stops at 0") << "Next x day(s)" << false << false << 3 << "Next 0 day(s)";
        // Open-ended presets are never blocked and reach across today.
        QTest::newRow("over days past down") << "Over x day(s) past" << false << false << 2 << "Over -1 day(s) past";
        QTest::newRow("over years past up") << "Over x year(s) past" << false << true << 1 << "Over 2 year(s) past";
        QTest::newRow("over days future up") << "Over x day(s) future" << true << true << 1 << "Over 2 day(s) future";
        QTest::newRow("over years future down")
            << "Over x year(s) future" << true << false << 2 << "Over -1 year(s) future";
        // An arrow the preset does not use changes nothing.
        QTest::newRow("to arrow on previous") << "Previous x days(s)" << false << true << 2 << "Previous 1 day(s)";
    }
    void spinArrowsMoveTheNumberShown()
    {
        QFETCH(QString, caption);
        QFETCH(bool, fromButton);
        QFETCH(bool, up);
        QFETCH(int, clicks);
        QFETCH(QString, description);
        menuItem(caption)->trigger();
        m_filter->SetModified(false);
        // The from button drives Previous and the Over presets in these rows, and the to button
        // drives Next, as the rows' expected results show.
        TCvSpinButton* button = fromButton ? m_control->FromSpinButton() : m_control->ToSpinButton();
        for (int i = 0; i < clicks; ++i)
            emit(up ? button->UpClick() : button->DownClick());
        QCOMPARE(ExpandRangeDescription(m_filter->RelativeDateRange()), description);
        // The edit shows the same description, followed by the resolved dates in parentheses.
        QVERIFY(m_control->CustomEdit()->text().startsWith(description + QStringLiteral(" (")));
    }

    void rangeAfterTodayIsEmpty()
    {
        // Today gives a non-empty condition first, so the later empty condition shows that Range
        // really clears it.
        menuItem(QStringLiteral("Today"))->trigger();
        QVERIFY(!condition().isEmpty());
        menuItem(QStringLiteral("Range"))->trigger();
        QCOMPARE(condition(), QString());
        // Returning to Range empties both pickers instead of keeping Today's dates.
        QCOMPARE(TRelativeDateRangeFilterUI::PickerValue(m_control->FromDatePicker()), RelativeDateNone());
        QCOMPARE(TRelativeDateRangeFilterUI::PickerValue(m_control->ToDatePicker()), RelativeDateNone());
    }

    void pickersDragTheOtherEndAlong()
    {
        TCvDateEdit* from = m_control->FromDatePicker();
        TCvDateEdit* to = m_control->ToDatePicker();
        // Only a from-date: the to-date follows to the same day.
        TypeDate(from, QDate(2026, 12, 5));
        // With only a from-date, the range becomes that single day. The condition runs from
        // midnight on 5 December to 23:59:59.999 the same day.
        QCOMPARE(to->Date(), QDate(2026, 12, 5));
        QCOMPARE(condition(), QStringLiteral("(D BETWEEN '2026-12-05T00:00:00.000' AND '2026-12-05T23:59:59.999')"));
        // A to-date before the from-date moves the from-date to it.
        TypeDate(to, QDate(2026, 12, 1));
        QCOMPARE(from->Date(), QDate(2026, 12, 1));
        // A from-date after the to-date moves the to-date.
        TypeDate(from, QDate(2026, 12, 20));
        QCOMPARE(to->Date(), QDate(2026, 12, 20));
    }
};

PR_TEST_MAIN(TestDateRangeControl)
#include "tst_daterangecontrol.moc"
