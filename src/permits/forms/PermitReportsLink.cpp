/*
 * Gathers the permit module's report, print, configuration and status data sets, the employee
 * table (null without the employee module) and a type-access lookup into one TPermitReportSources.
 * It then creates the global reports form from them through TCvApplication::CreateOwned.
 */
#include "PermitReportsLink.h"

#include "CvApplication.h"
#include "dmEMPMAST.h"
#include "dmPermits.h"
#include "fmPermitReports.h"

void CreatePermitReportsForm()
{
    TPermitReportSources sources;
    sources.qryReportPermits = dtmPermits->qryReportPermits();
    sources.tblAllPermits = dtmPermits->tblAllPermits();
    sources.qryPrintPermit = dtmPermits->qryPrintPermit();
    sources.tblConfig = dtmPermits->tblConfig();
    sources.tblStatus = dtmPermits->tblStatus();
    sources.tblEmpMast = dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr;
    sources.TypeAccess = [](const QString& code) { return dtmPermits->TypeAccess(code); };
    frmPermitReports = static_cast<TfrmPermitReports*>(
        TCvApplication::CreateOwned([sources] { return new TfrmPermitReports(sources); }));
}
