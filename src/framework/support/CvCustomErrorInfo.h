#pragma once

#include <QString>
#include <QStringList>

// Named values over two parallel lists (names, values) that the crash report carries as its
// custom fields. Works on the caller's lists, or on two lists of its own.
class TCvCustomErrorInfo
{
public:
    TCvCustomErrorInfo(QStringList* fieldNames, QStringList* fieldValues);
    TCvCustomErrorInfo();
    ~TCvCustomErrorInfo();
    TCvCustomErrorInfo(const TCvCustomErrorInfo&) = delete;
    TCvCustomErrorInfo& operator=(const TCvCustomErrorInfo&) = delete;

    // Empty when the name is missing or has no value.
    QString GetFieldValue(const QString& fieldName) const;
    // Trims the value and, for a positive maxLength, cuts it; a missing name is appended.
    void SetFieldValue(const QString& fieldName, const QString& fieldValue, int maxLength);

    QString PerNo() const { return GetFieldValue(QStringLiteral("CVPerNo")); }
    void SetPerNo(const QString& value) { SetFieldValue(QStringLiteral("CVPerNo"), value, 15); }
    QString UserName() const { return GetFieldValue(QStringLiteral("CVUserName")); }
    void SetUserName(const QString& value) { SetFieldValue(QStringLiteral("CVUserName"), value, 20); }
    QString FullName() const { return GetFieldValue(QStringLiteral("CVFullName")); }
    void SetFullName(const QString& value) { SetFieldValue(QStringLiteral("CVFullName"), value, 50); }
    QString AgencyName() const { return GetFieldValue(QStringLiteral("CVAgencyName")); }
    void SetAgencyName(const QString& value) { SetFieldValue(QStringLiteral("CVAgencyName"), value, 50); }
    QString AgencyAbbrev() const { return GetFieldValue(QStringLiteral("CVAgencyAbbrev")); }
    void SetAgencyAbbrev(const QString& value) { SetFieldValue(QStringLiteral("CVAgencyAbbrev"), value, 4); }
    QString State() const { return GetFieldValue(QStringLiteral("CVState")); }
    void SetState(const QString& value) { SetFieldValue(QStringLiteral("CVState"), value, 2); }

private:
    bool FOwnFieldLists;
    QStringList* FFieldNames;
    QStringList* FFieldValues;
};
