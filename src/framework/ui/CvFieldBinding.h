#pragma once

#include "CvDataSet.h"

#include <functional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

class Exception;
class QCheckBox;
class QComboBox;
class QEvent;
class QLineEdit;
class QWidget;
class TCvDataSet;
class TCvDateEdit;

// Ties input widgets to the fields of one data set's current row, as data-aware controls do: the
// widgets follow the row, and the user's first change puts the data set into edit state (taking
// the row's lock) before the value is written to the edit buffer. Posting is left to the owner.
//
// An edit that is refused (a lock held elsewhere, a read-only data set) is reported through
// OnError, by default as every window handler's error (ShowOrReportError: a plain message for a
// lock refusal), and the widget shows the stored value again; the data set stays as it was.
class TCvFieldBinding : public QObject
{
    Q_OBJECT
public:
    enum class TCharCase
    {
        Normal,
        Upper
    };
    using TLookupItems = QList<QPair<QString, QVariant>>; // shown text, stored value

    explicit TCvFieldBinding(TCvDataSet* dataSet, QObject* parent = nullptr);

    TCvDataSet* DataSet() const { return m_dataSet; }

    // Empty text is stored as null.
    void BindText(QLineEdit* edit, const QString& fieldName, TCharCase charCase = TCharCase::Normal);
    // A null date shows blank; the stored value is the date at midnight.
    void BindDate(TCvDateEdit* edit, const QString& fieldName);
    // A null value shows unchecked.
    void BindCheck(QCheckBox* box, const QString& fieldName, const QVariant& checkedValue = 1,
                   const QVariant& uncheckedValue = 0);
    // A list of the rows of listSource: displayField shown, keyField stored, with an empty entry
    // for null. The list is re-read from listSource on every refresh.
    void BindLookup(QComboBox* combo, const QString& fieldName, TCvDataSet* listSource, const QString& keyField,
                    const QString& displayField, TCharCase charCase = TCharCase::Normal);
    // A fixed list, with an empty entry for null.
    void BindItems(QComboBox* combo, const QString& fieldName, const TLookupItems& items);

    // Shows the current row's values again in every bound widget.
    void Refresh();

    // A check box over a flag: "True"/"False" into a text column, 1/0 into any other; a null
    // shows unchecked.
    void BindBoolean(QCheckBox* box, const QString& fieldName);
    // A widget whose display and writing the caller owns: show puts the current value into it
    // (called with signals blocked on every refresh), and the caller writes through WriteValue.
    void BindCustom(QWidget* widget, const QString& fieldName, std::function<void(const QVariant& value)> show);
    // Writes a value as a bound widget would: starts the edit when the data set browses (taking
    // the row's lock); false, reported and restored, when the edit was refused or the binding is
    // read-only.
    bool WriteValue(QWidget* writer, const QString& fieldName, const QVariant& value);
    // A read-only binding writes nothing, whatever a widget does; its widgets keep the stored values.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // Which rows of a lookup's list source are offered: row is an index into the source.
    using TRowFilter = std::function<bool(const TCvDataSet* source, int row)>;
    // While the lookup has the focus (its list dropped down included) it offers only the rows
    // that the filter made on entering accepts, and the stored choice; elsewhere every row, so
    // that a value naming a row no longer offered still displays.
    void FilterLookupWhileFocused(QComboBox* combo, std::function<TRowFilter()> makeFilter);
    // The Delete key empties the lookup (a null value); in a lookup that takes typing, when its
    // whole text is selected.
    void SetDeleteClears(QComboBox* combo);

    // An edit that was refused, after the widgets show the stored values again; a window replaces it
    // to answer an error of its own kind in its own words.
    std::function<void(const Exception& error)> OnError;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TBinding
    {
        QPointer<QWidget> Widget;
        QString FieldName;
        std::function<void()> Show; // current value into the widget, signals blocked
    };

    // Puts the data set into edit state when it browses; false (reported, widgets restored) when
    // the edit was refused.
    bool BeginEdit(QWidget* writer);
    void Write(QWidget* writer, const QString& fieldName, const QVariant& value);
    QVariant Value(const QString& fieldName) const;
    void ShowAllBut(const QWidget* skipped);
    void Add(QWidget* widget, const QString& fieldName, std::function<void()> show);
    static void FillCombo(QComboBox* combo, const TLookupItems& items, const QVariant& current);

    void ShowWidget(const QWidget* widget);
    // Typed text of a lookup that takes typing: the entry it names is chosen, an empty text is
    // null, and anything else is refused with the stored value shown again.
    void ChooseTypedEntry(QComboBox* combo, const QString& fieldName);

    QPointer<TCvDataSet> m_dataSet;
    QList<TBinding> m_bindings;
    bool m_beginningEdit = false;
    bool m_readOnly = false;
    struct TLookupFilter
    {
        std::function<TRowFilter()> Make;
        TRowFilter Active;
    };
    QHash<const QComboBox*, TLookupFilter> m_lookupFilters;
    QList<QPointer<QComboBox>> m_deleteClears;
};
