#pragma once

#include "CvExceptions.h"
#include "ReportRecord.h"

#include <QHash>
#include <QString>

class TReportFile;

PR_DECLARE_EXCEPTION(EReportCancelled, Exception)

// Told of the rows read so far; answers false to cancel the report.
class TReportProgress
{
public:
    virtual ~TReportProgress() = default;
    virtual bool Step(int rowsRead) = 0;
};

// Where a report's SQL runs: on the connection string the caller gave, or, without one, on the
// installation's connection of the report's database (the settings file and ConnectLib).
struct TReportConnection
{
    QString ConnectionString;
    // The report's database takes the place of the string's Initial Catalog.
    bool AllowDatabaseOverride = false;
};

// Runs a report's SQL with its parameters bound by name (a name the caller did not give is null)
// and holds the rows. Raises EDatabaseError when the SQL fails, EReportCancelled when the progress
// said so.
class TReportQuery
{
public:
    static TReportMemorySource Run(const TReportFile& report, const QHash<QString, QString>& parameters,
                                   const TReportConnection& connection, TReportProgress* progress);

    // "Name=value" lines, as the program passes them; names without regard to case.
    static QHash<QString, QString> ParseParameters(const QString& text);
};
