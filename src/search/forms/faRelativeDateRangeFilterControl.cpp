/*
 * Builds the editor for one relative date range filter: two date pickers joined by "to", a
 * read-only edit in the same cells, two spin buttons, and a "..." button whose menu lists the
 * presets. RelativeDateRangeFilter makes the filter object on first use, hands it these controls,
 * registers every preset from RangePresets and selects "Range". Each menu action stores its
 * preset's index, and picking it makes that preset current. A change in a picker copies the
 * controls into the filter and back. The spin arrows step the Delta of one side of the current
 * range through SpinStep and StepDelta.
 */
#include "faRelativeDateRangeFilterControl.h"
#include "ui_faRelativeDateRangeFilterControl.h"

#include "CvDateEdit.h"
#include "CvSpinButton.h"
#include "utRelativeDateRangeFilterUI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace {

// The start a preset's side counts from.
enum class TPresetStart
{
    // Now and None map to RelativeDateNow and RelativeDateNone, and Max maps to MaxDateTime. Max
    // appears only on to sides here.
    Now,
    None,
    Max
};

// One end of a preset; MakeSide turns it into a TRelativeDate with the same delta, unit and
// boundary.
struct TPresetSide
{
    TPresetStart Start;
    qint32 Delta;
    TDateDeltaUnit Unit;
    TDateUnitBoundary Boundary;
};

struct TPreset
{
    const char* Id;
    // A pointer to a QAction member of the generated form, so RegisterRangePresets can reach each
    // preset's menu item through ui.
    QAction* Ui::TfraRelativeDateRangeFilterControl::*MenuItem;
    TPresetSide From;
    TPresetSide To;
    const char* Description;
    // Names the controls the preset shows; it is passed to the preset's settings object together
    // with its range.
    TFilterControlSet Controls;
};

TRelativeDate MakeSide(const TPresetSide& side)
{
    const QDateTime start = side.Start == TPresetStart::Now    ? RelativeDateNow()
                            : side.Start == TPresetStart::None ? RelativeDateNone()
                                                               : MaxDateTime();
    return MakeRelativeDate(start, side.Delta, side.Unit, side.Boundary);
}

// The presets, in the order of the menu and of their indexes in the filter's preset list.
QList<TPreset> RangePresets()
{
    using Form = Ui::TfraRelativeDateRangeFilterControl;
    using enum TPresetStart;
    constexpr auto day = TDateDeltaUnit::duDay;
    constexpr auto week = TDateDeltaUnit::duWeek;
    constexpr auto month = TDateDeltaUnit::duMonth;
    constexpr auto year = TDateDeltaUnit::duYear;
    constexpr auto start = TDateUnitBoundary::ubStart;
    constexpr auto end = TDateUnitBoundary::ubEnd;
    // Only Range uses both pickers. The others show the read-only edit, with a spin button only on
    // the side whose Delta the description template names.
    const TFilterControlSet pickers{TFilterControls::fcShowFromDatePicker, TFilterControls::fcShowToDatePicker};
    const TFilterControlSet editFromSpin{TFilterControls::fcShowCustomEdit, TFilterControls::fcShowFromSpinButton};
    const TFilterControlSet editToSpin{TFilterControls::fcShowCustomEdit, TFilterControls::fcShowToSpinButton};
    const TFilterControlSet edit{TFilterControls::fcShowCustomEdit};
    // For example, PreviousXDays runs from (Now, -1 day, ubStart) to (Now, 0 days, ubEnd), and its
    // From spin steps the -1. The year presets use the current-day boundaries on the side counted
    // from now.
    return {
        {"Range", &Form::miRange, {None, 0, day, start}, {None, 0, day, end}, "", pickers},
        {"PreviousXDays",
         &Form::miPreviousXDays,
         {Now, -1, day, start},
         {Now, 0, day, end},
         "Previous [From.Delta.Neg] [From.DeltaUnit.ToLower](s)",
         editFromSpin},
        {"NextXDays",
         &Form::miNextXDays,
         {Now, 0, day, start},
         {Now, 1, day, end},
         "Next [To.Delta] [To.DeltaUnit.ToLower](s)",
         editToSpin},
        {"OverXDaysPast",
         &Form::miOverXDaysPast,
         {None, 0, day, start},
         {Now, -1, day, end},
         "Over [To.Delta.Neg] [To.DeltaUnit.ToLower](s) past",
         editToSpin},
        {"OverXYearsPast",
         &Form::miOverxYearsPast,
         {None, 0, year, start},
         {Now, -1, year, TDateUnitBoundary::ubCurrentDayEnd},
         "Over [To.Delta.Neg] [To.DeltaUnit.ToLower](s) past",
         editToSpin},
        {"OverXDaysFuture",
         &Form::miOverXDaysFuture,
         {Now, 1, day, start},
         {Max, 0, day, end},
         "Over [From.Delta] [From.DeltaUnit.ToLower](s) future",
         editFromSpin},
        {"OverXYearsFuture",
         &Form::miOverxYearsFuture,
         {Now, 1, year, TDateUnitBoundary::ubCurrentDayStart},
         {Max, 0, year, end},
         "Over [From.Delta] [From.DeltaUnit.ToLower](s) future",
         editFromSpin},
        {"Today", &Form::miToday, {Now, 0, day, start}, {Now, 0, day, end}, "Today", edit},
        {"Yesterday", &Form::miYesterday, {Now, -1, day, start}, {Now, -1, day, end}, "Yesterday", edit},
        {"Tomorrow", &Form::miTomorrow, {Now, 1, day, start}, {Now, 1, day, end}, "Tomorrow", edit},
        {"ThisWeek", &Form::miThisweek, {Now, 0, week, start}, {Now, 0, week, end}, "This week", edit},
        {"ThisMonth", &Form::miThismonth, {Now, 0, month, start}, {Now, 0, month, end}, "This month", edit},
        {"ThisYear", &Form::miThisyear, {Now, 0, year, start}, {Now, 0, year, end}, "This year", edit},
        {"LastWeek", &Form::miLastWeek, {Now, -1, week, start}, {Now, -1, week, end}, "Last week", edit},
        {"LastMonth", &Form::miLastMonth, {Now, -1, month, start}, {Now, -1, month, end}, "Last month", edit},
        {"LastYear", &Form::miLastYear, {Now, -1, year, start}, {Now, -1, year, end}, "Last year", edit},
    };
}

} // namespace

TfraRelativeDateRangeFilterControl::TfraRelativeDateRangeFilterControl(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfraRelativeDateRangeFilterControl>())
{
    ui->setupUi(this);
    ui->lblControlsAddedAtRuntime->hide();
    m_presetsMenu = new QMenu(this);
    m_presetsMenu->setObjectName(QStringLiteral("PresetsMenu"));
    // The menu lists the days before the years; the presets are registered in their own order.
    for (QAction* item :
         {ui->miRange, ui->miPreviousXDays, ui->miNextXDays, ui->miOverXDaysPast, ui->miOverXDaysFuture,
          ui->miOverxYearsPast, ui->miOverxYearsFuture, ui->miToday, ui->miYesterday, ui->miTomorrow, ui->miThisweek,
          ui->miThismonth, ui->miThisyear, ui->miLastWeek, ui->miLastMonth, ui->miLastYear}) {
        // Every action triggers PresetsMenuItemClick, which finds its preset through the index
        // stored in the action's data.
        m_presetsMenu->addAction(item);
        connect(item, &QAction::triggered, this, &TfraRelativeDateRangeFilterControl::PresetsMenuItemClick);
    }
    CreateRangeControls();
}

TfraRelativeDateRangeFilterControl::~TfraRelativeDateRangeFilterControl() = default;

void TfraRelativeDateRangeFilterControl::CreateRangeControls()
{
    m_outerPanel = new QWidget(this);
    m_outerPanel->setObjectName(QStringLiteral("OuterPanel"));
    m_outerPanel->setMinimumSize(250, 25);
    m_innerPanel = new QWidget(m_outerPanel);
    m_innerPanel->setObjectName(QStringLiteral("InnerPanel"));

    m_fromDatePicker = CreateDatePicker();
    m_fromDatePicker->setObjectName(QStringLiteral("FromDatePicker"));
    m_toLabel = new QLabel(tr("to"), m_innerPanel);
    m_toLabel->setObjectName(QStringLiteral("ToLabel"));
    m_toDatePicker = CreateDatePicker();
    m_toDatePicker->setObjectName(QStringLiteral("ToDatePicker"));

    // Created after the pickers and the label, so that when shown it lies over them.
    m_customEdit = new QLineEdit(m_innerPanel);
    m_customEdit->setObjectName(QStringLiteral("CustomEdit"));
    m_customEdit->setReadOnly(true);

    m_fromSpinButton = new TCvSpinButton(m_innerPanel);
    m_fromSpinButton->setObjectName(QStringLiteral("FromSpinButton"));
    m_toSpinButton = new TCvSpinButton(m_innerPanel);
    m_toSpinButton->setObjectName(QStringLiteral("ToSpinButton"));
    connect(m_fromSpinButton, &TCvSpinButton::UpClick, this,
            &TfraRelativeDateRangeFilterControl::FromSpinButtonUpClick);
    connect(m_fromSpinButton, &TCvSpinButton::DownClick, this,
            &TfraRelativeDateRangeFilterControl::FromSpinButtonDownClick);
    connect(m_toSpinButton, &TCvSpinButton::UpClick, this, &TfraRelativeDateRangeFilterControl::ToSpinButtonUpClick);
    connect(m_toSpinButton, &TCvSpinButton::DownClick, this,
            &TfraRelativeDateRangeFilterControl::ToSpinButtonDownClick);

    // The from picker, "to" and the to picker fill columns 0 to 2 of a single row. The custom edit
    // spans those same three cells, so which one is seen depends on which of them are shown.
    auto* inner = new QGridLayout(m_innerPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setHorizontalSpacing(4);
    inner->addWidget(m_fromDatePicker, 0, 0);
    inner->addWidget(m_toLabel, 0, 1);
    inner->addWidget(m_toDatePicker, 0, 2);
    inner->addWidget(m_customEdit, 0, 0, 1, 3);
    // The spin buttons take columns 3 and 4, to the right of the shared cells.
    inner->addWidget(m_fromSpinButton, 0, 3);
    inner->addWidget(m_toSpinButton, 0, 4);
    // The two dates share the width alike.
    inner->setColumnStretch(0, 1);
    inner->setColumnStretch(2, 1);

    m_menuButton = new QToolButton(m_outerPanel);
    m_menuButton->setObjectName(QStringLiteral("MenuButton"));
    m_menuButton->setText(QStringLiteral("..."));
    m_menuButton->setFixedWidth(24);
    m_menuButton->setMenu(m_presetsMenu);
    // The presets menu opens as soon as the button is pressed. The style sheet hides the drop-down
    // arrow, leaving only "...".
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));

    auto* outer = new QHBoxLayout(m_outerPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(1);
    outer->addWidget(m_innerPanel, 1);
    outer->addWidget(m_menuButton);

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_outerPanel);
    // The Tab order follows the visual order and ends on the menu button; Qt skips hidden
    // controls.
    setTabOrder(m_fromDatePicker, m_toDatePicker);
    setTabOrder(m_toDatePicker, m_customEdit);
    setTabOrder(m_customEdit, m_fromSpinButton);
    setTabOrder(m_fromSpinButton, m_toSpinButton);
    setTabOrder(m_toSpinButton, m_menuButton);
    // The height is fixed so the control stays one row high when its layout grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    adjustSize();
}

TCvDateEdit* TfraRelativeDateRangeFilterControl::CreateDatePicker()
{
    auto* picker = new TCvDateEdit(m_innerPanel);
    // Blank is an open end of the range.
    connect(picker, &TCvDateEdit::DateChanged, this, &TfraRelativeDateRangeFilterControl::DatePickerCloseUp);
    return picker;
}

TRelativeDateRangeFilterUI* TfraRelativeDateRangeFilterControl::RelativeDateRangeFilter()
{
    // The filter is made once and then reused. RegisterRangePresets must run after m_filter is
    // set, because it adds presets to it, and before "Range" can be chosen as both default and
    // current.
    if (m_filter)
        return m_filter;
    m_filter = new TRelativeDateRangeFilterUI;
    m_filter->SetCustomEdit(m_customEdit);
    m_filter->SetFromSpinButton(m_fromSpinButton);
    m_filter->SetToSpinButton(m_toSpinButton);
    m_filter->SetFromDatePicker(m_fromDatePicker);
    m_filter->SetToDatePicker(m_toDatePicker);
    m_filter->SetContainerControl(m_outerPanel);
    RegisterRangePresets();
    m_filter->SetDefaultPresetID(QStringLiteral("Range"));
    m_filter->SetCurrentPresetID(QStringLiteral("Range"));
    return m_filter;
}

void TfraRelativeDateRangeFilterControl::RegisterRangePresets()
{
    for (const TPreset& preset : RangePresets()) {
        const TRelativeDateRange range =
            MakeRelativeDateRange(MakeSide(preset.From), MakeSide(preset.To), QString::fromLatin1(preset.Description));
        // AddPreset returns the preset's index in the filter's list. Storing it in the action's
        // data lets PresetsMenuItemClick find the ID without relying on menu order, which differs
        // from this list's order.
        const int index = m_filter->AddPreset(QString::fromLatin1(preset.Id),
                                              new TRelativeDateRangeFilterUISettings(range, preset.Controls));
        (ui.get()->*preset.MenuItem)->setData(index);
    }
}

void TfraRelativeDateRangeFilterControl::SetFocus()
{
    // Focuses the first descendant in the focus chain that takes Tab focus, is enabled and is
    // visible within this control. It stops without a change if the walk leaves the control.
    for (QWidget* w = nextInFocusChain(); w && w != this && isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TfraRelativeDateRangeFilterControl::PresetsMenuItemClick()
{
    // A call that is not from an action is ignored. The action's data is an index into the
    // filter's list of presets.
    const auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    TRelativeDateRangeFilterUI* filter = RelativeDateRangeFilter();
    filter->SetCurrentPresetID(filter->Presets().at(item->data().toInt()));
}

void TfraRelativeDateRangeFilterControl::DatePickerCloseUp()
{
    TRelativeDateRangeFilterUI* filter = RelativeDateRangeFilter();
    // The picked dates go into the filter, and the controls are then redrawn from what the filter
    // holds.
    filter->UpdateFromControls();
    filter->UpdateControls();
}

void TfraRelativeDateRangeFilterControl::FromSpinButtonUpClick()
{
    // Each arrow passes its side and direction to SpinStep. SpinStep returns 0 for presets with no
    // spin on that side, and StepDelta then does nothing.
    StepDelta(true, SpinStep(true, true));
}

void TfraRelativeDateRangeFilterControl::FromSpinButtonDownClick()
{
    StepDelta(true, SpinStep(true, false));
}

void TfraRelativeDateRangeFilterControl::ToSpinButtonUpClick()
{
    StepDelta(false, SpinStep(false, true));
}

void TfraRelativeDateRangeFilterControl::ToSpinButtonDownClick()
{
    StepDelta(false, SpinStep(false, false));
}

int TfraRelativeDateRangeFilterControl::SpinStep(bool fromSide, bool up) const
{
    // With no filter yet there is no preset, so the step is 0.
    if (!m_filter)
        return 0;
    const QString preset = m_filter->CurrentPresetID();
    const auto is = [&preset](const char* id) { return preset.compare(QLatin1String(id), Qt::CaseInsensitive) == 0; };
    // The arrow raises or lowers the number the description shows.
    const int raise = up ? 1 : -1;
    // For example, under PreviousXDays, whose From.Delta is -1, From Up returns -1 and Delta
    // becomes -2. The To side of the "past" presets works the same way, while the "future" presets
    // and NextXDays step by +1 for Up.
    if (fromSide) {
        if (is("OverXDaysFuture") || is("OverXYearsFuture"))
            return raise;
        if (preset == QLatin1String("PreviousXDays"))
            return -raise;
    } else {
        if (is("OverXDaysPast") || is("OverXYearsPast"))
            return -raise;
        if (preset == QLatin1String("NextXDays"))
            return raise;
    }
    return 0;
}

void TfraRelativeDateRangeFilterControl::StepDelta(bool fromSide, int step)
{
    if (step == 0)
        return;
    TRelativeDateRangeFilterUI* filter = RelativeDateRangeFilter();
    // The step is applied to a copy of the current range.
    TRelativeDateRange range = filter->RelativeDateRange();
    (fromSide ? range.FromDate : range.ToDate).Delta += step;
    // If the computed to date would not be later than the computed from date, the copy is dropped,
    // leaving the filter and the controls on the old range.
    if (CalcRelativeDate(range.ToDate) <= CalcRelativeDate(range.FromDate))
        return;
    filter->SetRelativeDateRange(range);
    filter->UpdateControls();
}
