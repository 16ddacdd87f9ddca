/*
 * Enters the program's bundled reports into the configuration database's report catalogue once per
 * file, keeping its own table of file names already registered. Missing compares the fixed Entries
 * list both with that record table and with CfgReports. It splits the entries into those that only
 * need a record and those that also need a catalogue entry. Register first calls Missing outside
 * any transaction and stops there when nothing lacks a record. Otherwise it opens a transaction,
 * limits lock waits on PostgreSQL and calls Missing again. It then creates the record table if it
 * is absent, inserts the catalogue rows and the record rows, and commits.
 */
#include "SuiteReportCatalogue.h"

#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteSetupLocks.h"
#include "SuiteSql.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// On PostgreSQL beside setup's other records, where neither group reaches; on SQLite in the
// configuration database, whose file the group's members are trusted with anyway.
QString recordTable(const QSqlDatabase& db)
{
    // Qualified with public on PostgreSQL, so the name points at that schema whatever the search
    // path.
    return TCvSqlDialect::For(db).IsPostgreSQL() ? QStringLiteral("public.cv_registered_reports")
                                                 : QStringLiteral("cv_registered_reports");
}

bool recordTableExists(QSqlDatabase& db)
{
    // to_regclass gives NULL rather than an error for an absent table, so the check cannot abort
    // the surrounding transaction.
    if (TCvSqlDialect::For(db).IsPostgreSQL())
        return TSuiteSql::Scalar(db, QStringLiteral("SELECT to_regclass('public.cv_registered_reports') IS NOT NULL"))
            .toBool();
    // Without the table the query yields no row, so the check is whether any value came back.
    return TSuiteSql::Scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                                "name = 'cv_registered_reports'"))
        .isValid();
}

// An administrator may have entered a file by hand, as Windows writes it.
QString comparable(const QString& fileName)
{
    // Example: " Reports\PermitsByStatus.RPT " becomes "reports/permitsbystatus.rpt", matching the
    // entry's own name.
    return fileName.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}
} // namespace

const QList<TSuiteReportCatalogue::TEntry>& TSuiteReportCatalogue::Entries()
{
    // Built once per process; this order is the order of insertion. Single-record entries carry a
    // parameter name and a permit type, while list entries carry neither.
    static const QList<TEntry> entries{
        {QStringLiteral("Permits by Status"), QStringLiteral("Reports/PermitsByStatus.rpt"), false, QString(),
         QString()},
        {QStringLiteral("Permits by Type and Month"), QStringLiteral("Reports/PermitsByTypeAndMonth.rpt"), false,
         QString(), QString()},
        {QStringLiteral("Adult Entertainment Permit"), QStringLiteral("Reports/PaperPermitAD.rpt"), true,
         QStringLiteral("ReportNo"), QStringLiteral("AD")},
        {QStringLiteral("Bicycle Registration Permit"), QStringLiteral("Reports/PaperPermitBI.rpt"), true,
         QStringLiteral("ReportNo"), QStringLiteral("BI")},
        {QStringLiteral("Concealed Handgun Permit"), QStringLiteral("Reports/PaperPermitCH.rpt"), true,
         QStringLiteral("ReportNo"), QStringLiteral("CH")},
        {QStringLiteral("Taxicab Driver Permit"), QStringLiteral("Reports/PaperPermitTC.rpt"), true,
         QStringLiteral("UniqueKey"), QStringLiteral("TC")},
        {QStringLiteral("Weapon Purchase Permit"), QStringLiteral("Reports/PaperPermitWP.rpt"), true,
         QStringLiteral("ReportNo"), QStringLiteral("WP")}};
    return entries;
}

TSuiteReportCatalogue::TMissing TSuiteReportCatalogue::Missing(QSqlDatabase& db)
{
    TMissing missing;
    // With no record table, nothing counts as recorded, so every entry lands in ToRecord.
    missing.RecordTableMissing = !recordTableExists(db);
    const QStringList recordedList =
        missing.RecordTableMissing ? QStringList()
                                   : TSuiteSql::Column(db, QStringLiteral("SELECT FileName FROM ") + recordTable(db));
    // Recorded names are matched exactly, because they are written from entry.FileName verbatim;
    // only catalogue names get the loose comparison.
    const QSet<QString> recorded(recordedList.begin(), recordedList.end());
    QSet<QString> catalogued;
    for (const QString& fileName : TSuiteSql::Column(db, QStringLiteral("SELECT FileName FROM CfgReports")))
        catalogued.insert(comparable(fileName));
    for (const TEntry& entry : Entries()) {
        // A recorded file is skipped even when its catalogue entry is gone, so an administrator's
        // removal stands.
        if (recorded.contains(entry.FileName))
            continue;
        missing.ToRecord.append(entry);
        // Example: the record table is absent and CfgReports holds "reports\paperpermitad.rpt".
        // That entry is recorded but not entered again.
        if (!catalogued.contains(comparable(entry.FileName)))
            missing.ToEnter.append(entry);
    }
    return missing;
}

QStringList TSuiteReportCatalogue::Register() const
{
    TCvScopedConnection connection(m_connection);
    QSqlDatabase& db = connection.db();
    // A plain read first: a run with nothing to record writes nothing and waits for nobody.
    if (Missing(db).ToRecord.isEmpty())
        return {};
    TCvTransaction transaction(db);
    const bool postgres = TCvSqlDialect::For(db).IsPostgreSQL();
    if (postgres)
        TSuiteSetupLocks::LimitWaits(db);
    // Read again inside: an administrator may have entered a file meanwhile.
    const TMissing missing = Missing(db);
    // Created inside the transaction, so a failure later in this run also leaves no empty record
    // table.
    if (missing.RecordTableMissing) {
        TSuiteSql::Exec(db, QStringLiteral("CREATE TABLE %1 (FileName %2 NOT NULL PRIMARY KEY)")
                                .arg(recordTable(db), postgres ? QStringLiteral("text") : QStringLiteral("TEXT")));
        // Only the owner's login, which Register connects with, keeps access; the clerk and admin
        // groups get none through PUBLIC.
        if (postgres)
            TSuiteSql::Exec(db, QStringLiteral("REVOKE ALL ON ") + recordTable(db) + QStringLiteral(" FROM PUBLIC"));
    }
    QStringList entered;
    for (const TEntry& entry : missing.ToEnter) {
        // The same key goes into both inserts, linking the applicability row to its report.
        const QString key = NewUniqueKey();
        TSuiteSql::Exec(
            db,
            QStringLiteral("INSERT INTO CfgReports (UniqueKey, Title, FileName, SingleRecordRpt, ReportNumParamName) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {key, entry.Title, entry.FileName, entry.SingleRecord ? 1 : 0,
             entry.ParamName.isEmpty() ? QVariant() : QVariant(entry.ParamName)});
        // Every entry is filed under the PERMITS group and never as the default report; an empty
        // ReportType is stored as NULL.
        TSuiteSql::Exec(
            db,
            QStringLiteral("INSERT INTO CfgReportApplicability (UniqueKey, FK_Report, ProgramGroup, ReportType, "
                           "DefaultReport) VALUES (?, ?, 'PERMITS', ?, 0)"),
            {NewUniqueKey(), key, entry.ReportType.isEmpty() ? QVariant() : QVariant(entry.ReportType)});
        entered.append(entry.FileName);
    }
    // ToRecord also holds every entry of ToEnter, so each file entered above is recorded here too.
    for (const TEntry& entry : missing.ToRecord)
        TSuiteSql::Exec(db, QStringLiteral("INSERT INTO %1 (FileName) VALUES (?)").arg(recordTable(db)),
                        {entry.FileName});
    transaction.Commit();
    // Lists only the files entered into the catalogue, not those that were merely recorded.
    return entered;
}
