/*
 * Builds the list of reports for a program group from the configuration query and, when given a
 * menu, adds one action per report. Each report's hooks are wired to the list, so one print
 * disables every item and PrintFinished re-enables them and clears the cancel flag. The list's
 * BeforePrint and AfterPrint are forwarded from there. SetReportNum and SetUniqueKey push the
 * current parameter value into every report already built.
 */
#include "CvReportList.h"

#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"

#include <QAction>
#include <QMenu>

namespace {
// :REPORTGROUP is a bound parameter; &REPORTTYPE and &REPORTKIND are macros whose text is pasted
// in, empty text dropping that filter.
const QString kCatalogueSql =
    QStringLiteral("SELECT U.DefaultReport, R.Title, R.FileName, R.SingleRecordRpt, R.ReportNumParamName "
                   "FROM Cfg..CfgReportApplicability U LEFT JOIN Cfg..CfgReports R ON U.FK_Report = R.UniqueKey "
                   "WHERE U.ProgramGroup = :REPORTGROUP &REPORTTYPE &REPORTKIND ORDER BY R.Title");
} // namespace

TCvReportList::TCvReportList(QObject* AOwner) : QObject(AOwner) {}

TCvReportList::~TCvReportList() = default;

void TCvReportList::Clear()
{
    // FDefaultReport points into ReportList, so it is reset before the reports it may point to are
    // freed.
    FDefaultReport = nullptr;
    // Freeing each report also deletes the menu action it owns.
    ReportList.clear();
}

QString TCvReportList::ReportTypeMacro(const QStringList& reportTypes)
{
    if (reportTypes.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString& type : reportTypes)
        quoted.append(TCvSqlDialect::QuotedString(type));
    // For {"A","B"} this gives "AND U.ReportType IN (" followed by both values, each quoted by the
    // dialect, then ")".
    return QStringLiteral("AND U.ReportType IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TCvReportList::ReportKindMacro(TCvReportKind kind)
{
    switch (kind) {
    case TCvReportKind::rkSingleRecord:
        return QStringLiteral("AND R.SingleRecordRpt = '1'");
    case TCvReportKind::rkMultiRecord:
        return QStringLiteral("AND R.SingleRecordRpt = '0'");
    case TCvReportKind::rkAll:
        break;
    }
    // rkAll adds no condition on the kind.
    return QString();
}

void TCvReportList::AssignParamValue(TCvReportInfo& report) const
{
    // The comparison is exact and case-sensitive, so "uniquekey" gets FReportNum.
    report.SetParamValues(report.ParamNames() == QLatin1String("UniqueKey") ? FUniqueKey : FReportNum);
}

void TCvReportList::SetReportNum(const QString& reportNum)
{
    FReportNum = reportNum;
    for (const auto& report : ReportList)
        AssignParamValue(*report);
}

void TCvReportList::SetUniqueKey(const QString& uniqueKey)
{
    FUniqueKey = uniqueKey;
    for (const auto& report : ReportList)
        AssignParamValue(*report);
}

void TCvReportList::SetItemsEnabled(bool enabled)
{
    for (const auto& report : ReportList)
        if (QAction* item = report->MenuItem())
            item->setEnabled(enabled);
}

void TCvReportList::BuildReportsMenu(TCvSQLDatabase* AConnection, const QString& AReportGroup,
                                     const QStringList& AReportTypes, QMenu* AMenuItem, TCvReportKind AReportKind)
{
    Clear();
    // Clear runs first, so a query error leaves the list empty.
    std::unique_ptr<TCvMSQuery> query(AConnection->CreateDataSet());
    query->SetReadOnly(true);
    query->SetSQLText(kCatalogueSql);
    query->MacroByName(QStringLiteral("REPORTTYPE")).Value = ReportTypeMacro(AReportTypes);
    query->MacroByName(QStringLiteral("REPORTKIND")).Value = ReportKindMacro(AReportKind);
    query->ParamByName(QStringLiteral("REPORTGROUP")).Value = AReportGroup;
    query->Open();
    FDefaultReport = nullptr;
    int row = 0;
    // row counts every record, with or without a menu, so it matches the report's index in
    // ReportList.
    for (query->First(); !query->Eof(); query->Next(), ++row) {
        QAction* item = nullptr;
        const QString title = query->FieldByName(QStringLiteral("Title")).AsString();
        if (AMenuItem) {
            // A title's own "&" shows as itself rather than marking a hotkey.
            item = new QAction(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
            item->setData(row);
            AMenuItem->addAction(item);
        }
        auto report =
            std::make_unique<TCvReportInfo>(query->FieldByName(QStringLiteral("FileName")).AsString(),
                                            query->FieldByName(QStringLiteral("ReportNumParamName")).AsString(), title,
                                            query->FieldByName(QStringLiteral("SingleRecordRpt")).AsBoolean(), item);
        AssignParamValue(*report);
        report->BeforePrint = [this](TCvReportInfo* sender) {
            // Items are disabled before the caller's hook runs, so a second print cannot be
            // started from the menu meanwhile.
            SetItemsEnabled(false);
            if (BeforePrint)
                BeforePrint(sender);
        };
        report->AfterPrint = [this](TCvReportInfo* sender, const QString& description, const QString& reportNo) {
            if (AfterPrint)
                AfterPrint(sender, description, reportNo);
        };
        report->PrintFinished = [this](TCvReportInfo*) {
            SetItemsEnabled(true);
            // Resetting the flag makes a cancel apply to one print only.
            FCancelPrint = false;
        };
        // The flag is read when Print asks, not when the report is built.
        report->CancelPrint = [this] { return FCancelPrint; };
        if (item) {
            TCvReportInfo* target = report.get();
            // The connection is dropped when the action or the list is destroyed; the report owns
            // the action, so it outlives every call through it.
            connect(item, &QAction::triggered, this, [target] { target->ControlClick(); });
        }
        // When several rows are marked default, the first in title order wins.
        if (query->FieldByName(QStringLiteral("DefaultReport")).AsBoolean() && !FDefaultReport)
            FDefaultReport = report.get();
        ReportList.push_back(std::move(report));
    }
}

void TCvReportList::PrintDefaultReport()
{
    // Unlike ControlClick, Print's exceptions pass to the caller here; without a default report
    // nothing happens.
    if (FDefaultReport)
        FDefaultReport->Print();
}
