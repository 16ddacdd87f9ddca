/*
 * Lets a plain QCheckBox, QComboBox or QLineEdit serve as a TFilterControl. FilterControl reuses
 * the adapter already among a widget's children, or makes a new one for it. Each adapter call
 * checks the widget's real type at call time, so a call that doesn't fit the widget does nothing
 * or returns false or an empty string. SetCheckBoxSilently changes a check box with its signals
 * blocked.
 */
#include "utFilterWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
// A child of its widget, so it lives exactly as long.
class TFilterWidgetControl : public TFilterControl
{
public:
    explicit TFilterWidgetControl(QWidget* widget) : TFilterControl(widget), m_widget(widget) {}

    bool IsChecked() const override
    {
        const auto* box = qobject_cast<const QCheckBox*>(m_widget);
        return box && box->isChecked();
    }
    void SetChecked(bool checked, bool silently) override
    {
        auto* box = qobject_cast<QCheckBox*>(m_widget);
        if (!box)
            return;
        if (silently)
            SetCheckBoxSilently(box, checked);
        else
            box->setChecked(checked);
    }
    // Only a combo box or a line edit holds text; a check box gives an empty Text and ignores
    // SetText.
    bool HoldsText() const override { return combo() || edit(); }
    QString Text() const override
    {
        if (const QComboBox* list = combo())
            return list->currentText();
        if (const QLineEdit* line = edit())
            return line->text();
        return QString();
    }
    void SetText(const QString& text) override
    {
        if (QComboBox* list = combo())
            list->setCurrentText(text);
        else if (QLineEdit* line = edit())
            line->setText(text);
    }
    bool IsList() const override { return combo() != nullptr; }
    // With no current item the result is empty. Otherwise the item's data is used if set, else its
    // text: an item "Sales" with data "S01" gives "S01", and one with no data gives "Sales".
    QString LookupValue() const override
    {
        const QComboBox* list = combo();
        if (!list || list->currentIndex() < 0)
            return QString();
        const QVariant data = list->currentData();
        return data.isValid() ? data.toString() : list->currentText();
    }
    void SelectLookupValue(const QString& value) override
    {
        QComboBox* list = combo();
        if (!list)
            return;
        // Data is matched before text, as LookupValue reads them. A value found in neither leaves
        // the index at -1, which clears the combo's selection.
        int index = list->findData(value);
        if (index < 0)
            index = list->findText(value);
        list->setCurrentIndex(index);
    }
    void SetEnabled(bool enabled) override { m_widget->setEnabled(enabled); }

private:
    QComboBox* combo() const { return qobject_cast<QComboBox*>(m_widget); }
    QLineEdit* edit() const { return qobject_cast<QLineEdit*>(m_widget); }

    QWidget* m_widget;
};
} // namespace

TFilterControl* FilterControl(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Searching the children first means repeated calls for one widget return the same adapter
    // instead of making a new one each time.
    for (QObject* child : widget->children())
        if (auto* control = dynamic_cast<TFilterWidgetControl*>(child))
            return control;
    return new TFilterWidgetControl(widget);
}

void SetCheckBoxSilently(QCheckBox* box, bool checked)
{
    if (!box)
        return;
    // The blocker lasts to the end of the function, so the toggled and stateChanged signals of
    // this one change are not emitted.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}
