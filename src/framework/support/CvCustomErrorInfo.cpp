/*
 * Stores named report fields in a names list and a values list matched by index: either the
 * caller's borrowed lists, or two lists it creates, owns and deletes.
 */
#include "CvCustomErrorInfo.h"

TCvCustomErrorInfo::TCvCustomErrorInfo(QStringList* fieldNames, QStringList* fieldValues)
    : FOwnFieldLists(false), FFieldNames(fieldNames), FFieldValues(fieldValues)
{
}

TCvCustomErrorInfo::TCvCustomErrorInfo()
    : FOwnFieldLists(true), FFieldNames(new QStringList), FFieldValues(new QStringList)
{
}

TCvCustomErrorInfo::~TCvCustomErrorInfo()
{
    if (FOwnFieldLists) {
        delete FFieldNames;
        delete FFieldValues;
    }
}

QString TCvCustomErrorInfo::GetFieldValue(const QString& fieldName) const
{
    const qsizetype index = FFieldNames->indexOf(fieldName);
    // The values list may be shorter than the names list, so an index past its end reads as empty.
    if (index < 0 || index >= FFieldValues->size())
        return QString();
    return FFieldValues->at(index);
}

void TCvCustomErrorInfo::SetFieldValue(const QString& fieldName, const QString& fieldValue, int maxLength)
{
    // For example, SetState(' Texas ') trims to 'Texas' and then cuts it to 'Te'.
    QString value = fieldValue.trimmed();
    if (maxLength > 0)
        value.truncate(maxLength);
    const qsizetype index = FFieldNames->indexOf(fieldName);
    if (index < 0) {
        FFieldNames->append(fieldName);
        // The values list may be shorter than the names list; the new value sits beside its name.
        while (FFieldValues->size() < FFieldNames->size() - 1)
            FFieldValues->append(QString());
        FFieldValues->append(value);
        return;
    }
    // Pads the values list so an existing name has a slot: with names A and B and no values,
    // setting B gives the values '' and v.
    while (FFieldValues->size() <= index)
        FFieldValues->append(QString());
    (*FFieldValues)[index] = value;
}
