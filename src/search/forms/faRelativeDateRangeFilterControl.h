#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TCvSpinButton;
class TCvDateEdit;
class TRelativeDateRangeFilterUI;

namespace Ui {
class TfraRelativeDateRangeFilterControl;
}

// One line that edits one date range: a "..." button offering the presets, a read-only edit with
// the chosen relative range, spin buttons for its number and two date pickers for a fixed range.
// The filter behind it is made on first read of RelativeDateRangeFilter and then belongs to
// whoever reads it: the search frame adds it to its filter list, which frees it.
class TfraRelativeDateRangeFilterControl : public QWidget
{
    Q_OBJECT
public:
    explicit TfraRelativeDateRangeFilterControl(QWidget* parent = nullptr);
    ~TfraRelativeDateRangeFilterControl() override;

    TRelativeDateRangeFilterUI* RelativeDateRangeFilter();

    QMenu* PresetsMenu() const { return m_presetsMenu; }
    QLineEdit* CustomEdit() const { return m_customEdit; }
    TCvSpinButton* FromSpinButton() const { return m_fromSpinButton; }
    TCvSpinButton* ToSpinButton() const { return m_toSpinButton; }
    QToolButton* MenuButton() const { return m_menuButton; }
    TCvDateEdit* FromDatePicker() const { return m_fromDatePicker; }
    TCvDateEdit* ToDatePicker() const { return m_toDatePicker; }

    // Focuses the first control of the line that can take the focus.
    void SetFocus();

public slots:
    void PresetsMenuItemClick();
    void DatePickerCloseUp();
    void FromSpinButtonUpClick();
    void FromSpinButtonDownClick();
    void ToSpinButtonUpClick();
    void ToSpinButtonDownClick();

private:
    void CreateRangeControls();
    TCvDateEdit* CreateDatePicker();
    void RegisterRangePresets();
    // Adds Step to one side's delta, unless the range would then end before it starts.
    void StepDelta(bool fromSide, int step);
    // The step an arrow gives for the current preset.
    int SpinStep(bool fromSide, bool up) const;

    std::unique_ptr<Ui::TfraRelativeDateRangeFilterControl> ui;
    QMenu* m_presetsMenu = nullptr;
    QWidget* m_outerPanel = nullptr;
    QWidget* m_innerPanel = nullptr;
    QLineEdit* m_customEdit = nullptr;
    TCvSpinButton* m_fromSpinButton = nullptr;
    TCvSpinButton* m_toSpinButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    TCvDateEdit* m_fromDatePicker = nullptr;
    TCvDateEdit* m_toDatePicker = nullptr;
    QLabel* m_toLabel = nullptr;
    TRelativeDateRangeFilterUI* m_filter = nullptr;
};
