#pragma once

#include <QObject>
#include <QString>

// A control a filter is shown in, as the filter reads and sets it: a check box (the filter's
// enabled box, the soundex box) or the edit of its value (a line edit, or a list whose items may
// carry lookup values). The search frames bind their widgets through FilterControl
// (utFilterWidgets); a control goes with its widget, and the filter then keeps its own values.
class TFilterControl : public QObject
{
public:
    using QObject::QObject;

    virtual bool IsChecked() const = 0;
    // Runs the control's handlers unless silently.
    virtual void SetChecked(bool checked, bool silently) = 0;
    // Whether the control holds a text (an edit or a list); one that does not ignores SetText.
    virtual bool HoldsText() const = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& text) = 0;
    // A list of items: the current item's lookup value, or its text when it carries none; empty
    // when no item is current.
    virtual bool IsList() const = 0;
    virtual QString LookupValue() const = 0;
    // Makes current the item whose lookup value, or else whose text, is value; none when neither.
    virtual void SelectLookupValue(const QString& value) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};
