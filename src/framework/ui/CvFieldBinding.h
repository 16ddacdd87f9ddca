#pragma once

#include "CvDataSet.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class Exception;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QWidget;
class TCvDataSet;

// Ties input widgets to the fields of one data set's current row, as data-aware controls do: the
// widgets follow the row, and the user's first change puts the data set into edit state (taking
// the row's lock) before the value is written to the edit buffer. Posting is left to the owner.
//
// An edit that is refused (a lock held elsewhere, a read-only data set) is reported through
// OnError, by default a plain error message, and the widget shows the stored value again; the
// data set stays as it was.
class TCvFieldBinding : public QObject
{
    Q_OBJECT
public:
    enum class TCharCase { Normal, Upper };
    using TLookupItems = QList<QPair<QString, QVariant>>; // shown text, stored value

    explicit TCvFieldBinding(TCvDataSet* dataSet, QObject* parent = nullptr);

    TCvDataSet* DataSet() const { return m_dataSet; }

    // Empty text is stored as null.
    void BindText(QLineEdit* edit, const QString& fieldName, TCharCase charCase = TCharCase::Normal);
    // A null date shows blank; the stored value is the date at midnight.
    void BindDate(QDateEdit* edit, const QString& fieldName);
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

    std::function<void(const Exception& error)> OnError;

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

    QPointer<TCvDataSet> m_dataSet;
    QList<TBinding> m_bindings;
    bool m_beginningEdit = false;
};
