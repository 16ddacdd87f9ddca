#pragma once

#include "CvCrystalTypes.h"
#include "CvExceptions.h"

#include <QString>

class TReportDataSource;
class TReportFile;

PR_DECLARE_EXCEPTION(EReportExportError, Exception)

// Writes a report in one of the export formats: PDF (the pages as printed), HTML (3.2 and 4.0: a
// table), separated values (CSV), tab-separated text and plain text in columns. The text formats
// hold the title and one line per row with the detail band's fields; a value a spreadsheet would
// run as a formula is kept as text in each (TCvCsvText). Other formats are refused.
// The file is complete or untouched: it is written beside its place and then renamed.
class TReportExporter
{
public:
    static bool Supported(TCvCrExportType type);
    // Raises EReportExportError naming the format when it is refused.
    static void CheckSupported(int type);
    static QString FormatName(int type);
    // Raises EReportExportError for a format that is refused or a file that cannot be written.
    static void Export(const TReportFile& report, const TReportDataSource& rows, const QString& fileName, int type);

    // The formats offered in the preview's export, as file-dialog filters with their types.
    static QList<QPair<QString, TCvCrExportType>> Filters();
};
