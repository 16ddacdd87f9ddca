/*
 * Reads the report catalogue from a configuration database as sorted "title|file|group|type"
 * strings, so tests can compare whole catalogues as plain lists.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// The report catalogue as an administrator reads it: "title|file|group|type" for each entry and
// offer, sorted.
inline QStringList CatalogueEntries(const QSqlDatabase& cfg)
{
    QSqlQuery query(cfg);
    // The LEFT JOIN keeps a report with no applicability row; its group and type read as empty,
    // giving "Title|file||".
    if (!query.exec(QStringLiteral("SELECT R.Title, R.FileName, U.ProgramGroup, U.ReportType FROM CfgReports R "
                                   "LEFT JOIN CfgReportApplicability U ON U.FK_Report = R.UniqueKey")))
        qFatal("%s", qPrintable(query.lastError().text()));
    QStringList entries;
    while (query.next())
        entries.append(QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                   query.value(3).toString()}
                           .join(QLatin1Char('|')));
    entries.sort();
    return entries;
}
