#pragma once

#include "CvDateEdit.h"
#include "utRelativeDateRange.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

enum class TFilterControls
{
    fcShowCustomEdit,
    fcShowFromSpinButton,
    fcShowToSpinButton,
    fcShowFromDatePicker,
    fcShowToDatePicker
};
using TFilterControlSet = QSet<TFilterControls>;

// One preset: the range it starts with and the controls it shows.
class TRelativeDateRangeFilterUISettings
{
public:
    TRelativeDateRangeFilterUISettings(const TRelativeDateRange& initialRelativeDateRange,
                                       const TFilterControlSet& controls)
        : m_initialRelativeDateRange(initialRelativeDateRange), m_controls(controls)
    {
    }
    const TRelativeDateRange& InitialRelativeDateRange() const { return m_initialRelativeDateRange; }
    void SetInitialRelativeDateRange(const TRelativeDateRange& Value) { m_initialRelativeDateRange = Value; }
    const TFilterControlSet& Controls() const { return m_controls; }
    void SetControls(const TFilterControlSet& Value) { m_controls = Value; }

private:
    TRelativeDateRange m_initialRelativeDateRange;
    TFilterControlSet m_controls;
};

// The date-range filter bound to its controls and driven by named presets. A date picker counts
// as empty (no date) while it shows its minimum with a special value text, Qt's way of an empty
// date edit. Spin buttons are only shown, hidden, enabled and disabled here.
class TRelativeDateRangeFilterUI : public TRelativeDateRangeFilter
{
public:
    TRelativeDateRangeFilterUI();
    ~TRelativeDateRangeFilterUI() override;

    void SetEnabled(bool Value) override;
    QString StateStr() const override;
    bool SetStateValue(const QString& Name, const QString& Value) override;
    void ResetValue() override;
    void UpdateFromControls() override;
    void UpdateControls() override;

    QLineEdit* CustomEdit() const { return m_customEdit; }
    void SetCustomEdit(QLineEdit* Value);
    QWidget* FromSpinButton() const { return m_fromSpinButton; }
    void SetFromSpinButton(QWidget* Value);
    QWidget* ToSpinButton() const { return m_toSpinButton; }
    void SetToSpinButton(QWidget* Value);
    TCvDateEdit* FromDatePicker() const { return m_fromDatePicker; }
    void SetFromDatePicker(TCvDateEdit* Value);
    TCvDateEdit* ToDatePicker() const { return m_toDatePicker; }
    void SetToDatePicker(TCvDateEdit* Value);
    QWidget* ContainerControl() const { return m_containerControl; }
    void SetContainerControl(QWidget* Value);

    const TRelativeDateRangeFilterUISettings& Settings() const;
    // The registered preset identifiers, in order.
    const QStringList& Presets() const { return m_presetIDs; }
    // Registers a preset, taking ownership of its settings; returns its index.
    int AddPreset(const QString& Id, TRelativeDateRangeFilterUISettings* PresetSettings);
    // Raises Exception "Preset ID '<Id>' not found" for an identifier no preset has.
    void SetCurrentPresetID(const QString& Id);
    QString CurrentPresetID() const { return m_currentPresetID; }
    QString DefaultPresetID() const { return m_defaultPresetID; }
    void SetDefaultPresetID(const QString& Value) { m_defaultPresetID = Value; }

    static QDateTime PickerValue(const TCvDateEdit* Picker);
    static void SetPickerValue(TCvDateEdit* Picker, const QDateTime& Value);

private:
    void ApplyControlSettings();

    QPointer<QLineEdit> m_customEdit;
    QPointer<QWidget> m_fromSpinButton;
    QPointer<TCvDateEdit> m_toDatePicker;
    QPointer<TCvDateEdit> m_fromDatePicker;
    QPointer<QWidget> m_toSpinButton;
    QPointer<QWidget> m_containerControl;
    TRelativeDateRangeFilterUISettings m_defaultSettings{TRelativeDateRange{}, TFilterControlSet{}};
    const TRelativeDateRangeFilterUISettings* m_settings = nullptr;
    QString m_defaultPresetID = QStringLiteral("Range");
    QString m_currentPresetID;
    QStringList m_presetIDs;
    std::vector<std::unique_ptr<TRelativeDateRangeFilterUISettings>> m_presetSettings;
};
