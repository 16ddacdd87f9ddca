/*
 * Holds one configured report and runs it through the report library wrapper, either shown (Print)
 * or exported (SaveToFile). Both paths first resolve the file through CheckedFileName, then call
 * the caller's hooks in a fixed order: BeforePrint, the library call, AfterPrint. PrintFinished
 * comes last through a scope guard, so it also runs on an early return or a throw. ControlClick is
 * the menu item's entry point and turns an Exception into an error box.
 */
#include "CvReportInfo.h"

#include "CvCrystalEx.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvSystemInfo.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

// The report owns the menu item only when one is given; Assign later gives up that ownership.
TCvReportInfo::TCvReportInfo(const QString& AFileName, const QString& AParamNames, const QString& ATitle,
                             bool ASingleRecordRpt, QAction* AMenuItem)
    : FFileName(AFileName), FParamNames(AParamNames), FTitle(ATitle), FSingleRecordRpt(ASingleRecordRpt),
      FMenuItem(AMenuItem), FOwnsMenuItem(AMenuItem != nullptr)
{
}

TCvReportInfo::~TCvReportInfo()
{
    // QPointer yields null once the action has been destroyed elsewhere, so delete then does
    // nothing.
    if (FOwnsMenuItem)
        delete FMenuItem.data();
}

QString TCvReportInfo::FullFileName() const
{
    // Report files named the Windows way ("Reports\Permit.rpt") are found all the same.
    QString fileName = FFileName;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "Reports\Permit.rpt" with the program in /opt/app/bin gives
    // "/opt/app/bin/Reports/Permit.rpt".
    return QFileInfo(TCvSystemInfo::ProgramFileName()).absolutePath() + QLatin1Char('/') + fileName;
}

QString TCvReportInfo::CheckedFileName() const
{
    const QString programFolder = QFileInfo(TCvSystemInfo::ProgramFileName()).absolutePath();
    const QString reportsFolder = QDir(programFolder).filePath(QStringLiteral("Reports"));
    const QString fullFileName = FullFileName();
    const auto refuse = [&] {
        return Exception(QStringLiteral("The report file \"%1\" is not in the installation's Reports folder "
                                        "(%2); the report was not run. Ask your administrator to correct the "
                                        "report's file name.")
                             .arg(FFileName, reportsFolder));
    };
    QString relative = FFileName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: "..\Other\x.rpt" splits into "..", "Other", "x.rpt" and is refused; an empty name
    // would resolve to the program folder itself.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) ||
        relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw refuse();
    const QString cleaned = QDir::cleanPath(fullFileName);
    // The trailing "/" keeps a sibling folder such as "ReportsOld" from passing the prefix test,
    // and it refuses a bare "Permit.rpt", which lands in the program folder.
    if (!cleaned.startsWith(reportsFolder + QLatin1Char('/')))
        throw refuse();
    // A link may lead anywhere: what it stands for must lie in the folder too. A missing file is
    // left to the report library, which says so.
    const QFileInfo file(cleaned);
    // isSymLink is checked too because exists() is false for a link whose target is missing.
    if (file.exists() || file.isSymLink()) {
        const QString canonicalFolder = QFileInfo(reportsFolder).canonicalFilePath();
        const QString canonicalFile = file.canonicalFilePath();
        // An empty canonical folder means the Reports folder does not exist, and then nothing can
        // lie inside it.
        if (canonicalFolder.isEmpty() || !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')))
            throw refuse();
    }
    // The uncleaned path is returned; the checks above only decide whether it may be used.
    return fullFileName;
}

QString TCvReportInfo::ReportNumber() const
{
    // For a list of values only the first counts; an empty list gives an invalid QVariant, which
    // reads as null and yields "".
    const QVariant value =
        FParamValues.typeId() == QMetaType::QVariantList ? FParamValues.toList().value(0) : FParamValues;
    return value.isNull() ? QString() : value.toString();
}

void TCvReportInfo::Print()
{
    // This and the file check throw before the guard exists, so PrintFinished does not run for
    // them.
    if (FSingleRecordRpt && ReportNumber().isEmpty())
        throw Exception(QStringLiteral("Report number parameter cannot be blank for a single-record report"));
    const QString fileName = CheckedFileName();
    TCvCrystalEx crystal;
    // Whatever happens from here on, the menu comes back.
    struct TFinish
    {
        TCvReportInfo* report;
        // The guard is declared after crystal, so it runs while the library wrapper is still
        // alive.
        ~TFinish()
        {
            if (report->PrintFinished)
                report->PrintFinished(report);
        }
    } finish{this};
    // The library's absence has been told; there is nothing to call.
    if (!crystal.DLLLoaded())
        return;
    if (BeforePrint)
        BeforePrint(this);
    // CancelPrint is asked after BeforePrint, so a cancelled print still gets BeforePrint,
    // AfterPrint and PrintFinished.
    if (!(CancelPrint && CancelPrint())) {
        crystal.SetShowSummary(false);
        crystal.SetSelectPrinter(false);
        crystal.PassParamsAndOpen(0, TCallback{}, fileName, FParamNames, FParamValues);
    }
    // AfterPrint is skipped when the library call throws; the guard still runs PrintFinished.
    if (AfterPrint)
        AfterPrint(this, FTitle, ReportNumber());
}

void TCvReportInfo::SaveToFile(const QString& AFileName, TCvCrExportType AExportType)
{
    const QString fileName = CheckedFileName();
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
    // The library's absence has been told; there is nothing to call.
    if (!crystal.DLLLoaded())
        return;
    if (BeforePrint)
        BeforePrint(this);
    // The export type crosses to the library as its ordinal, e.g. MSExcel as 4.
    crystal.PassParamsAndExport(0, TCallback{}, fileName, AFileName, AExportType, FParamNames, FParamValues);
    if (AfterPrint)
        AfterPrint(this, FTitle, ReportNumber());
}

void TCvReportInfo::ControlClick()
{
    try {
        // Only Exception is caught; other exception types pass on to the caller.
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
    // The old item is freed only when this report owns it and is not about to share it.
    if (FOwnsMenuItem && FMenuItem != Source.FMenuItem)
        delete FMenuItem.data();
    FMenuItem = Source.FMenuItem;
    // Afterwards the source report frees the shared item.
    FOwnsMenuItem = false;
    AfterPrint = Source.AfterPrint;
    BeforePrint = Source.BeforePrint;
}
