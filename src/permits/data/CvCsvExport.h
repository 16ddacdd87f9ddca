#pragma once

#include "CvExceptions.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TCvCustomMSQuery;

PR_DECLARE_EXCEPTION(EInOutError, Exception)

// One exported column: the data set's field and the title written for it.
struct TCvExportColumn
{
    QString FieldName;
    QString Title;
};

// Writes a query's rows as comma-separated values (RFC 4180) in UTF-8: a title line, then one
// line per row ended by CR LF; text values (byte arrays too: TCvCsvText tells them by type) in
// double quotes with inner quotes doubled, dates as M/d/yyyy (with h:mm:ss AP when they carry a
// time; a text that is an ISO date or date-time as a whole, as SQLite holds them, is one), numbers with "." and zero
// written blank, Booleans True and False, NULL as nothing. A text value that a spreadsheet would take for a formula
// gets a leading apostrophe (TCvCsvText), so it shows as the text it is. Rows are written as they are read, so memory
// does not grow with the result. The file is written beside the target and takes its name only when complete, so a
// failed or cancelled export leaves the old file as it was.
class TCvCsvExporter
{
public:
    // Called every few hundred rows and at the end; returning false stops the export.
    using TProgress = std::function<bool(int rowsDone, int rowCount)>;

    QList<TCvExportColumn>& Columns() { return m_columns; }
    TProgress OnProgress;

    // Exports every row the query would fetch (the query itself is neither opened nor moved);
    // returns the number of rows written, or -1 when the progress callback stopped it (nothing
    // written). No rows write nothing and return 0. Raises EInOutError when the file cannot be
    // written, EDatabaseError for a missing field.
    int Export(TCvCustomMSQuery* query, const QString& fileName);

    // One value as a field of the file.
    static QString FormatValue(const QVariant& value);

private:
    QList<TCvExportColumn> m_columns;
};
