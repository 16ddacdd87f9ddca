#pragma once

#include "CvReportInfo.h"

#include <memory>
#include <QObject>
#include <QStringList>
#include <vector>

class QMenu;
class TCvSQLDatabase;

enum class TCvReportKind
{
    rkSingleRecord,
    rkMultiRecord,
    rkAll
};

// The reports configured for a program group (CfgReports, CfgReportApplicability), one menu item
// each under the caller's menu. Each report's parameter is the list's UniqueKey when it is named
// exactly "UniqueKey", else its ReportNum. While one report prints, every item of the list is
// disabled; they come back after it, whatever happened.
class TCvReportList : public QObject
{
    Q_OBJECT
public:
    explicit TCvReportList(QObject* AOwner = nullptr);
    ~TCvReportList() override;

    QString ReportNum() const { return FReportNum; }
    void SetReportNum(const QString& reportNum);
    QString UniqueKey() const { return FUniqueKey; }
    void SetUniqueKey(const QString& uniqueKey);
    TCvReportInfo* DefaultReport() const { return FDefaultReport; }
    bool CancelPrint() const { return FCancelPrint; }
    void SetCancelPrint(bool cancel) { FCancelPrint = cancel; }
    int Count() const { return static_cast<int>(ReportList.size()); }
    TCvReportInfo* Report(int index) const { return ReportList.at(static_cast<std::size_t>(index)).get(); }

    TAfterPrintEvent AfterPrint;
    TReportNotifyEvent BeforePrint;

    // Fills the list from the configuration query and, with a menu, one item per report. Errors
    // of the query pass to the caller with the list left empty.
    void BuildReportsMenu(TCvSQLDatabase* AConnection, const QString& AReportGroup, const QStringList& AReportTypes,
                          QMenu* AMenuItem, TCvReportKind AReportKind);
    void Clear();
    void PrintDefaultReport();

    // The query's two macros, as they are put into its text.
    static QString ReportTypeMacro(const QStringList& reportTypes);
    static QString ReportKindMacro(TCvReportKind kind);

private:
    void AssignParamValue(TCvReportInfo& report) const;
    void SetItemsEnabled(bool enabled);

    std::vector<std::unique_ptr<TCvReportInfo>> ReportList;
    QString FReportNum;
    QString FUniqueKey;
    TCvReportInfo* FDefaultReport = nullptr;
    bool FCancelPrint = false;
};
