/*
 * Binds a relative date range filter to a set of optional widgets and to named presets. AddPreset
 * registers presets, and SetCurrentPresetID picks one; the chosen preset's control set decides
 * which widgets are shown and enabled. ApplyControlSettings runs again after every widget
 * assignment, preset change and enable change. UpdateControls pushes the stored range into the
 * edit and the pickers, and UpdateFromControls reads the pickers back. The state string carries
 * the preset as a PresetID entry, which SetStateValue picks up again when the state is loaded.
 */
#include "utRelativeDateRangeFilterUI.h"

#include "_stdlib.h"
#include "CvControlRoutines.h"
#include "CvExceptions.h"

TRelativeDateRangeFilterUI::TRelativeDateRangeFilterUI() : TRelativeDateRangeFilter(QString()) {}

TRelativeDateRangeFilterUI::~TRelativeDateRangeFilterUI() = default;

void TRelativeDateRangeFilterUI::SetEnabled(bool Value)
{
    TRelativeDateRangeFilter::SetEnabled(Value);
    ApplyControlSettings();
}

QString TRelativeDateRangeFilterUI::StateStr() const
{
    // The PresetID entry follows the base entries, so a reload meets it in SetStateValue after the
    // base has taken its own names.
    return TRelativeDateRangeFilter::StateStr() + StateEntrySeparator + QStringLiteral("PresetID=") + m_currentPresetID;
}

bool TRelativeDateRangeFilterUI::SetStateValue(const QString& Name, const QString& Value)
{
    if (TRelativeDateRangeFilter::SetStateValue(Name, Value))
        return true;
    // Reached only for names the base filter did not accept; the match ignores case.
    if (Name.compare(QLatin1String("PresetID"), Qt::CaseInsensitive) == 0) {
        // Loading: the preset switches the controls only, the loaded range stays.
        SetCurrentPresetID(Value);
        return true;
    }
    return false;
}

void TRelativeDateRangeFilterUI::ResetValue()
{
    TRelativeDateRangeFilter::ResetValue();
    // An unregistered default identifier throws from SetCurrentPresetID. Outside state loading,
    // the preset's initial range then replaces the range the base reset just set.
    SetCurrentPresetID(m_defaultPresetID);
}

void TRelativeDateRangeFilterUI::UpdateFromControls()
{
    TRelativeDateRangeFilter::UpdateFromControls();
    // QPointer members turn null when their widget is destroyed, so unbound and already destroyed
    // pickers both end the update here.
    if (!m_fromDatePicker || !m_toDatePicker)
        return;
    const TFilterControlSet& controls = Settings().Controls();
    // Pickers the current preset hides never overwrite the stored range.
    if (!controls.contains(TFilterControls::fcShowFromDatePicker) ||
        !controls.contains(TFilterControls::fcShowToDatePicker))
        return;
    // An empty picker reads as RelativeDateNone. The stored starts are passed alongside the new
    // ones so the reconcile step can compare the two pairs.
    const TDatePair newPair = MakeDatePair(PickerValue(m_fromDatePicker), PickerValue(m_toDatePicker));
    const TDatePair oldPair =
        MakeDatePair(RelativeDateRange().FromDate.StartDate, RelativeDateRange().ToDate.StartDate);
    SetStoredStarts(ReconcileDatePair(oldPair, newPair));
}

void TRelativeDateRangeFilterUI::UpdateControls()
{
    TRelativeDateRangeFilter::UpdateControls();
    ApplyControlSettings();
    if (m_customEdit) {
        const QString text = DisplayText();
        m_customEdit->setText(text);
        m_customEdit->setToolTip(text);
    }
    if (m_fromDatePicker && m_toDatePicker) {
        SetPickerValue(m_fromDatePicker, RelativeDateRange().FromDate.StartDate);
        SetPickerValue(m_toDatePicker, RelativeDateRange().ToDate.StartDate);
    }
}

void TRelativeDateRangeFilterUI::SetCustomEdit(QLineEdit* Value)
{
    m_customEdit = Value;
    ApplyControlSettings();
}

void TRelativeDateRangeFilterUI::SetFromSpinButton(QWidget* Value)
{
    m_fromSpinButton = Value;
    ApplyControlSettings();
}

void TRelativeDateRangeFilterUI::SetToSpinButton(QWidget* Value)
{
    m_toSpinButton = Value;
    ApplyControlSettings();
}

void TRelativeDateRangeFilterUI::SetFromDatePicker(TCvDateEdit* Value)
{
    m_fromDatePicker = Value;
    ApplyControlSettings();
}

void TRelativeDateRangeFilterUI::SetToDatePicker(TCvDateEdit* Value)
{
    m_toDatePicker = Value;
    ApplyControlSettings();
}

void TRelativeDateRangeFilterUI::SetContainerControl(QWidget* Value)
{
    m_containerControl = Value;
    ApplyControlSettings();
}

const TRelativeDateRangeFilterUISettings& TRelativeDateRangeFilterUI::Settings() const
{
    // Until a preset is chosen, the default settings have an empty control set, so every bound
    // control is hidden and disabled.
    return m_settings ? *m_settings : m_defaultSettings;
}

// Identifiers are not checked for duplicates, and SetCurrentPresetID takes the first
// case-insensitive match. The returned index is the preset's position in both lists.
int TRelativeDateRangeFilterUI::AddPreset(const QString& Id, TRelativeDateRangeFilterUISettings* PresetSettings)
{
    m_presetIDs << Id;
    m_presetSettings.emplace_back(PresetSettings);
    return static_cast<int>(m_presetIDs.size()) - 1;
}

void TRelativeDateRangeFilterUI::SetCurrentPresetID(const QString& Id)
{
    m_currentPresetID = Id;
    const auto found = std::find_if(m_presetIDs.cbegin(), m_presetIDs.cend(), [&Id](const QString& preset) {
        return preset.compare(Id, Qt::CaseInsensitive) == 0;
    });
    if (found == m_presetIDs.cend())
        throw Exception(QStringLiteral("Preset ID '%1' not found").arg(Id));
    const auto index = found - m_presetIDs.cbegin();
    // The index found in m_presetIDs is valid in m_presetSettings because AddPreset appends to
    // both together.
    m_settings = m_presetSettings.at(static_cast<size_t>(index)).get();
    ApplyControlSettings();
    // While state is loading, only the controls follow the preset; the loaded range is kept.
    if (!LoadingState()) {
        SetRelativeDateRange(m_settings->InitialRelativeDateRange());
        UpdateControls();
    }
}

QDateTime TRelativeDateRangeFilterUI::PickerValue(const TCvDateEdit* Picker)
{
    // A valid date becomes that day at midnight.
    return Picker->Date().isValid() ? QDateTime(Picker->Date(), QTime(0, 0)) : RelativeDateNone();
}

void TRelativeDateRangeFilterUI::SetPickerValue(TCvDateEdit* Picker, const QDateTime& Value)
{
    // Any value at or before RelativeDateNone clears the picker.
    Picker->SetDate(Value <= RelativeDateNone() ? QDate() : Value.date());
}

void TRelativeDateRangeFilterUI::ApplyControlSettings()
{
    const TFilterControlSet& controls = Settings().Controls();
    const auto apply = [&](QWidget* control, TFilterControls flag) {
        if (!control)
            return;
        // A control is enabled only when the filter is enabled and the preset shows it; visibility
        // depends on the preset alone.
        control->setEnabled(Enabled() && controls.contains(flag));
        control->setVisible(controls.contains(flag));
    };
    apply(m_customEdit, TFilterControls::fcShowCustomEdit);
    // Set again on every pass, so the text edit stays display-only even after it is rebound.
    if (m_customEdit)
        m_customEdit->setReadOnly(true);
    apply(m_fromSpinButton, TFilterControls::fcShowFromSpinButton);
    apply(m_toSpinButton, TFilterControls::fcShowToSpinButton);
    apply(m_fromDatePicker, TFilterControls::fcShowFromDatePicker);
    apply(m_toDatePicker, TFilterControls::fcShowToDatePicker);
    // The container comes last and so has the final word on Enabled.
    if (m_containerControl)
        SetControlTreeEnabled(m_containerControl, Enabled());
}
