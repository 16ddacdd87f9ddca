/*
 * Writes the report catalogue in one CFG transaction. Each report gets a CfgReports row and a
 * CfgReportApplicability row, linked through FK_Report and scoped to the PERMITS program group. A
 * list carries no report type, while a paper permit carries its permit type.
 */
#include "SuiteDemoData.h"

#include "CvSQLDatabase.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

// The configured reports of the demo: two lists for the main window's "Custom Reports" and a
// paper permit for each permit type behind the details form's Print button. Their files are
// installed into the program's folder by the setup tool (TSuiteReportFiles).
void TSuiteDemoData::FillCatalogue() const
{
    // An empty paramName is stored as NULL in ReportNumParamName, which is how the two lists are
    // written.
    struct TReport
    {
        QString title;
        QString fileName;
        bool singleRecord;
        QString paramName;
        QString type; // empty: a list of the whole group
    };
    const QList<TReport> reports{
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

    TCvSQLDatabase cfg;
    cfg.SetConnectString(TSuiteInstallation(m_base).ConnectionString(QStringLiteral("CFG")));
    // Commit comes only after every report's two rows have been written.
    TCvTransaction transaction(cfg);
    for (const TReport& report : reports) {
        // The same key becomes FK_Report in the applicability row below.
        const QString key = NewUniqueKey();
        cfg.ExecSQL(QStringLiteral("INSERT INTO CfgReports (UniqueKey, Title, FileName, SingleRecordRpt, "
                                   "ReportNumParamName) VALUES (?, ?, ?, ?, ?)"),
                    {key, report.title, report.fileName, report.singleRecord ? 1 : 0,
                     report.paramName.isEmpty() ? QVariant() : QVariant(report.paramName)});
        // DefaultReport is always 0, so none of these reports is marked as a default.
        cfg.ExecSQL(QStringLiteral("INSERT INTO CfgReportApplicability (UniqueKey, FK_Report, ProgramGroup, "
                                   "ReportType, DefaultReport) VALUES (?, ?, ?, ?, 0)"),
                    {NewUniqueKey(), key, QStringLiteral("PERMITS"),
                     report.type.isEmpty() ? QVariant() : QVariant(report.type)});
    }
    transaction.Commit();
}
