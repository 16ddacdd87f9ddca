#pragma once

#include "CvExceptions.h"
#include "ReportLayout.h"

#include <QString>

PR_DECLARE_EXCEPTION(EReportFileError, Exception)

// A report file of the report library: a JSON document with
//   "format": "Permits report 1"
//   "title": the report's title (window, exported files, the "{title}" of a label)
//   "database": the suite database whose connection runs the SQL (a ConnectLib program ID)
//   "sql": the query; ":Name" marks a parameter, bound from the caller's "Name=value" lines
//   "page": {"width", "height", "margin"} in millimetres (default: US letter, 12.7 mm margins)
//   "bands": [{"kind": "PageHeader" | "Detail" | "Summary" | "PageFooter", "height",
//              "elements": [...]}]
// and each element {"kind": a TReportElementKind name, "left", "top", "width", "height",
// "text", "field", "format": "Plain" | "Date" | "Money", "align": "left" | "center" | "right",
// "points", "bold", "clip", "wrap"}. A "Calculated" element prints the cards' text of that name
// ("calc": "StreetLine", PermitCardTexts::NamedText) and heads its column of the text exports with
// its "name".
class TReportFile
{
public:
    static QString FormatName() { return QStringLiteral("Permits report 1"); }

    // Raises EReportFileError naming the file and the cause.
    static TReportFile Load(const QString& fileName);
    static TReportFile Parse(const QByteArray& text, const QString& fileName);

    QString FileName;
    QString Title;
    QString Database;
    QString Sql;
    TReportLayout Layout;

    // The detail band's data and computed elements, top to bottom and left to right: the columns
    // of the text exports.
    QList<TReportElement> Columns() const;
};
