#pragma once

#include "CvCrystalTypes.h"

#include <functional>
#include <QAction>
#include <QPointer>
#include <QString>
#include <QVariant>

class QAction;
class TCvReportInfo;

using TAfterPrintEvent =
    std::function<void(TCvReportInfo* Sender, const QString& Description, const QString& ReportNo)>;
using TReportNotifyEvent = std::function<void(TCvReportInfo* Sender)>;
using TCancelPrint = std::function<bool()>;

// One configured report: its file, parameter, title and menu item. Print shows it through the
// report library, SaveToFile exports it. The menu item belongs to the report: it leaves its menu
// when the report is freed.
class TCvReportInfo
{
public:
    TCvReportInfo(const QString& AFileName, const QString& AParamNames, const QString& ATitle, bool ASingleRecordRpt,
                  QAction* AMenuItem);
    ~TCvReportInfo();
    TCvReportInfo(const TCvReportInfo&) = delete;
    TCvReportInfo& operator=(const TCvReportInfo&) = delete;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    // The program's folder followed by FileName.
    QString FullFileName() const;
    // FullFileName, when it lies in the installation's Reports folder: no "..", no absolute path
    // and no link leading out of it. Raises Exception otherwise.
    QString CheckedFileName() const;
    QString ParamNames() const { return FParamNames; }
    void SetParamNames(const QString& names) { FParamNames = names; }
    QVariant ParamValues() const { return FParamValues; }
    void SetParamValues(const QVariant& values) { FParamValues = values; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    bool SingleRecordRpt() const { return FSingleRecordRpt; }
    void SetSingleRecordRpt(bool single) { FSingleRecordRpt = single; }
    QAction* MenuItem() const { return FMenuItem; }
    // The first parameter value as text; empty for null.
    QString ReportNumber() const;

    TReportNotifyEvent BeforePrint;
    TAfterPrintEvent AfterPrint;
    TCancelPrint CancelPrint;
    // Runs after every print, also one that failed or was cancelled, after AfterPrint.
    TReportNotifyEvent PrintFinished;

    // Shows the report through the report library. Raises Exception for a single-record report
    // without a number or a file outside the Reports folder (before the library is loaded) and
    // for the library's load failures.
    void Print();
    // Exports the report to a file in one of the library's formats.
    void SaveToFile(const QString& AFileName, TCvCrExportType AExportType);
    // The menu item's click: prints, and shows a failure as an error box.
    void ControlClick();
    // Copies file, parameters, title, kind, menu item and the print events (not the cancel
    // question). The menu item stays with the report it came from, which frees it.
    void Assign(const TCvReportInfo& Source);

private:
    QString FFileName;
    QString FParamNames;
    QString FTitle;
    bool FSingleRecordRpt = false;
    QPointer<QAction> FMenuItem;
    bool FOwnsMenuItem = false;
    QVariant FParamValues;
};
