/*
 * Checks how filters trade values with the widgets bound to them. The widgets are a string
 * filter's edit, soundex and enable check boxes, a lookup combo box, and the pickers and edit of a
 * relative date range filter whose presets decide which controls are live. Each test hands widgets
 * to a filter through FilterControl or the setters. It then moves values one way with
 * UpdateControls and the other way with UpdateFromControls, and compares both sides. The clock
 * installed in initTestCase pins today to 9 December 2026, so date texts such as the Today preset
 * come out exact.
 */
#include "CvClock.h"
#include "CvDateEdit.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"
#include "TestMain.h"
#include "utFilter.h"
#include "utFilterWidgets.h"
#include "utRelativeDateRangeFilterUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Filters bound to the search frames' widgets: what a control shows and what the filter reads
// from it.
class TestFilterBindings : public QObject
{
    Q_OBJECT

private:
    // Dialect passed to FilterStr; the expected condition texts below are written for SQLite.
    TCvSqlDialect m_dialect{TCvProvider::SQLite};
    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))}; // a Wednesday

private slots:
    // Installed before any test slot runs so every relative date resolves against m_clock;
    // cleanupTestCase clears the instance again before the member clock is destroyed with the test
    // object.
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    void soundexCheckBoxAndControls()
    {
        QCheckBox soundexBox;
        QCheckBox enableBox;
        QLineEdit edit;
        int clicks = 0;
        // Counts toggled signals, so the check after loading can show the box became checked with
        // no signal reaching this slot.
        connect(&soundexBox, &QCheckBox::toggled, this, [&clicks] { ++clicks; });
        TStringFilter filter(QStringLiteral("LName"));
        filter.SetCustomEdit(FilterControl(&edit));
        QVERIFY(!edit.isEnabled()); // a new filter is disabled, and so is its edit
        filter.SetSoundexCheckBox(FilterControl(&soundexBox));
        filter.SetEnabledCheckBox(FilterControl(&enableBox));
        // Clears the flag so the check after SetStateStr shows that loading state does not mark
        // the filter modified.
        filter.SetModified(false);
        filter.SetStateStr(QStringLiteral("UseSoundex=1"));
        QVERIFY(soundexBox.isChecked());
        QCOMPARE(clicks, 0);
        QVERIFY(!filter.Modified());

        // The widgets change first; the filter sees them only once UpdateFromControls pulls their
        // values in, and that also turns the edit on to match the now enabled filter.
        enableBox.setChecked(true);
        edit.setText(QStringLiteral("SMI"));
        filter.UpdateFromControls();
        QVERIFY(filter.Enabled());
        QVERIFY(filter.FilterInUse());
        QVERIFY(edit.isEnabled());
        QCOMPARE(filter.FieldString(), QStringLiteral("SMI"));

        // Marks SMI and enabled as the values UndoChanges returns to, so the next two changes are
        // rolled back.
        filter.SetModified(false);
        filter.SetFieldString(QStringLiteral("JON"));
        filter.SetEnabled(false);
        filter.UndoChanges();
        QCOMPARE(filter.FieldString(), QStringLiteral("SMI"));
        QVERIFY(filter.Enabled());
        // ResetValue clears the text and also unchecks the bound soundex box.
        filter.ResetValue();
        QCOMPARE(filter.FieldString(), QString());
        QVERIFY(!soundexBox.isChecked());
    }

    // With SetUseLookupValue the filter holds the item data (TX, BI), while the combo and
    // DisplayText show the item text.
    void lookupComboExchangesLookupValue()
    {
        QComboBox combo;
        combo.addItem(QStringLiteral("Taxicab"), QStringLiteral("TX"));
        combo.addItem(QStringLiteral("Bicycle"), QStringLiteral("BI"));
        TStringFilter filter(QStringLiteral("PermitType"));
        filter.SetCustomEdit(FilterControl(&combo));
        filter.SetUseLookupValue(true);
        filter.SetFieldString(QStringLiteral("BI"));
        // BI is the data of item 1, so pushing it to the combo selects index 1.
        filter.UpdateControls();
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(filter.DisplayText(), QStringLiteral("Bicycle"));
        combo.setCurrentIndex(0);
        filter.UpdateFromControls();
        QCOMPARE(filter.FieldString(), QStringLiteral("TX"));
    }

    // Each preset pairs a date range with the controls it shows; choosing one fills and enables
    // those controls and disables the rest.
    void presetsDriveControls()
    {
        QLineEdit edit;
        TCvDateEdit fromPicker;
        TCvDateEdit toPicker;
        TRelativeDateRangeFilterUI filter;
        filter.SetFieldName(QStringLiteral("D"));
        filter.SetCustomEdit(&edit);
        filter.SetFromDatePicker(&fromPicker);
        filter.SetToDatePicker(&toPicker);
        // The Range preset takes the default range of an empty date range filter and shows only
        // the two pickers, for a typed range.
        filter.AddPreset(QStringLiteral("Range"),
                         new TRelativeDateRangeFilterUISettings(
                             TRelativeDateRangeFilter(QString()).RelativeDateRange(),
                             {TFilterControls::fcShowFromDatePicker, TFilterControls::fcShowToDatePicker}));
        filter.AddPreset(
            QStringLiteral("Today"),
            new TRelativeDateRangeFilterUISettings(
                MakeRelativeDateRange(
                    MakeRelativeDate(RelativeDateNow(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
                    MakeRelativeDate(RelativeDateNow(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd),
                    QStringLiteral("Today")),
                {TFilterControls::fcShowCustomEdit}));
        filter.SetEnabled(true);
        // The lower-case id still finds the preset added as Today, and the edit shows its
        // description with today's date from the fixed clock.
        filter.SetCurrentPresetID(QStringLiteral("today"));
        QCOMPARE(edit.text(), QStringLiteral("Today (12/9/2026)"));
        QVERIFY(edit.isReadOnly());
        QVERIFY(edit.isEnabled());
        QVERIFY(!fromPicker.isEnabled());

        // Saved while Today is chosen and loaded again further down.
        const QString state = filter.StateStr();
        // Reset lands on the Range preset, which turns the pickers on.
        filter.ResetValue();
        QCOMPARE(filter.CurrentPresetID(), QStringLiteral("Range"));
        QVERIFY(fromPicker.isEnabled());
        QCOMPARE(filter.FilterStr(m_dialect), QString()); // both pickers empty

        // With only the to-picker set, the condition is an upper bound at the last millisecond of
        // that day.
        toPicker.SetDate(QDate(2026, 3, 4));
        filter.UpdateFromControls();
        QCOMPARE(filter.FilterStr(m_dialect), QStringLiteral("(D <= '2026-03-04T23:59:59.999')"));
        fromPicker.SetDate(QDate(2026, 3, 9)); // after the to-date: the to-date follows
        filter.UpdateFromControls();
        // The to-end is dragged to 9 March, the new from-date, so the range does not end before it
        // starts.
        QCOMPARE(filter.RelativeDateRange().ToDate.StartDate, QDateTime(QDate(2026, 3, 9), QTime(0, 0)));

        // Loading keeps the loaded range and only switches the controls.
        filter.SetStateStr(state);
        QCOMPARE(filter.CurrentPresetID(), QStringLiteral("today"));
        QCOMPARE(filter.DisplayText(), QStringLiteral("Today (12/9/2026)"));

        // An unknown id throws. As the two checks after the catch show, the stored id is already
        // the new one and the settings still include the custom edit.
        try {
            filter.SetCurrentPresetID(QStringLiteral("Nowhere"));
            QFAIL("no exception");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), QStringLiteral("Preset ID 'Nowhere' not found"));
        }
        QCOMPARE(filter.CurrentPresetID(), QStringLiteral("Nowhere"));
        QVERIFY(filter.Settings().Controls().contains(TFilterControls::fcShowCustomEdit));
    }

    // A control goes with its widget; the filter then keeps its own values.
    void aControlGoesWithItsWidget()
    {
        TStringFilter filter(QStringLiteral("LName"));
        auto edit = std::make_unique<QLineEdit>();
        auto soundexBox = std::make_unique<QCheckBox>();
        // FilterControl gives one control per widget: asking twice for the same edit returns the
        // same pointer.
        TFilterControl* control = FilterControl(edit.get());
        QCOMPARE(FilterControl(edit.get()), control);
        filter.SetCustomEdit(control);
        filter.SetSoundexCheckBox(FilterControl(soundexBox.get()));
        // UseSoundex reads the box at once, with no UpdateFromControls.
        soundexBox->setChecked(true);
        QVERIFY(filter.UseSoundex());
        edit->setText(QStringLiteral("SMI"));
        filter.UpdateFromControls();
        // Destroying the widgets drops their controls from the filter, so both accessors return
        // null and UpdateControls writes nowhere. The field string pulled in earlier remains,
        // while UseSoundex now reads false.
        edit.reset();
        soundexBox.reset();
        QVERIFY(!filter.CustomEdit());
        QVERIFY(!filter.SoundexCheckBox());
        filter.UpdateControls();
        QCOMPARE(filter.DisplayText(), QString());
        QCOMPARE(filter.FieldString(), QStringLiteral("SMI"));
        QVERIFY(!filter.UseSoundex());
    }
};

// The moc include that follows supplies the Q_OBJECT code for a class declared in a .cpp file.
PR_TEST_MAIN(TestFilterBindings)
#include "tst_filterbindings.moc"
