#pragma once

#include <QString>
#include <QStringList>

// The custom fields that name the logged-in user and agency in a crash report. The server access
// module fills them after each login; the crash report reads them.
struct TCvCrashReportFields
{
    QStringList CustomFieldNames;
    QStringList CustomFieldValues;
    QString LoginAgencyName;

    static TCvCrashReportFields& Instance();
};
