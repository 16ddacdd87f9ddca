#include "CvReportInfo.h"

#include "CvCrystalEx.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvSystemInfo.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

TCvReportInfo::TCvReportInfo(const QString& AFileName, const QString& AParamNames, const QString& ATitle,
                             bool ASingleRecordRpt, QAction* AMenuItem)
    : FFileName(AFileName), FParamNames(AParamNames), FTitle(ATitle), FSingleRecordRpt(ASingleRecordRpt),
      FMenuItem(AMenuItem), FOwnsMenuItem(AMenuItem != nullptr)
{
}

TCvReportInfo::~TCvReportInfo()
{
    if (FOwnsMenuItem)
        delete FMenuItem.data();
}

QString TCvReportInfo::FullFileName() const
{
    // Report files named the Windows way ("Reports\Permit.rpt") are found all the same.
    QString fileName = FFileName;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(TCvSystemInfo::ProgramFileName()).absolutePath() + QLatin1Char('/') + fileName;
}

QString TCvReportInfo::ReportNumber() const
{
    const QVariant value = FParamValues.typeId() == QMetaType::QVariantList
                               ? FParamValues.toList().value(0)
                               : FParamValues;
    return value.isNull() ? QString() : value.toString();
}

void TCvReportInfo::Print()
{
    if (FSingleRecordRpt && ReportNumber().isEmpty())
        throw Exception(QStringLiteral("Report number parameter cannot be blank for a single-record report"));
    TCvCrystalEx crystal;
    // Whatever happens from here on, the menu comes back.
    struct TFinish
    {
        TCvReportInfo* report;
        ~TFinish()
        {
            if (report->PrintFinished)
                report->PrintFinished(report);
        }
    } finish{this};
    if (BeforePrint)
        BeforePrint(this);
    if (!(CancelPrint && CancelPrint())) {
        crystal.SetShowSummary(false);
        crystal.SetSelectPrinter(false);
        crystal.PassParamsAndOpen(0, TCallback{}, FullFileName(), FParamNames, FParamValues);
    }
    if (AfterPrint)
        AfterPrint(this, FTitle, ReportNumber());
}

void TCvReportInfo::SaveToFile(const QString& AFileName, TCvCrExportType AExportType)
{
    TCvCrystalEx crystal;
    struct TFinish
    {
        TCvReportInfo* report;
        ~TFinish()
        {
            if (report->PrintFinished)
                report->PrintFinished(report);
        }
    } finish{this};
    if (BeforePrint)
        BeforePrint(this);
    crystal.PassParamsAndExport(0, TCallback{}, FullFileName(), AFileName, AExportType, FParamNames, FParamValues);
    if (AfterPrint)
        AfterPrint(this, FTitle, ReportNumber());
}

void TCvReportInfo::ControlClick()
{
    try {
        Print();
    } catch (const Exception& error) {
        TCvPrompts::Instance().ShowError(error.Message());
    }
}

void TCvReportInfo::Assign(const TCvReportInfo& Source)
{
    if (&Source == this)
        return;
    FFileName = Source.FFileName;
    FParamNames = Source.FParamNames;
    FParamValues = Source.FParamValues;
    FTitle = Source.FTitle;
    FSingleRecordRpt = Source.FSingleRecordRpt;
    if (FOwnsMenuItem && FMenuItem != Source.FMenuItem)
        delete FMenuItem.data();
    FMenuItem = Source.FMenuItem;
    FOwnsMenuItem = false;
    AfterPrint = Source.AfterPrint;
    BeforePrint = Source.BeforePrint;
}
