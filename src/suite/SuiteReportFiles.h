#pragma once

#include <QString>
#include <QStringList>

// The report files of the configured reports, kept in the setup tool and written into the
// program's folder ("Reports/<name>.rpt"), where the report catalogue's file names point.
class TSuiteReportFiles
{
public:
    static QStringList Names();
    // Writes every report file into <programFolder>/Reports; raises Exception when it cannot.
    static void Install(const QString& programFolder);
};
