#pragma once

#include "PermitHolderList.h"
#include "ReportLayout.h"
#include "utThemeSupport.h"

#include <functional>
#include <memory>
#include <QString>

namespace Ui {
class TfrmPermitReports;
}
class QLabel;
class QModelIndex;
class TCvDataSet;
class TCvMSQuery;
class TCvMSTable;

// The permit data the reports read, handed over by the permit module that owns it.
struct TPermitReportSources
{
    TCvMSQuery* qryReportPermits = nullptr; // the permit types present, with "<ALL PERMIT TYPES>"
    TCvMSQuery* tblAllPermits = nullptr;    // the lists' rows; its connection reads the holders
    TCvMSQuery* qryPrintPermit = nullptr;   // the card's row
    TCvMSTable* tblConfig = nullptr;        // PERMITCONFIG, on the agency's row
    TCvMSTable* tblStatus = nullptr;        // PERMITSTATUS
    TCvDataSet* tblEmpMast = nullptr;       // employees: PERNO, NAME
    // The user's level ("FA", "LA", "XX") for a type code.
    std::function<QString(const QString& typeCode)> TypeAccess;
};

// The permit reports: the three permit lists, asked for by type and by person or date range, and
// the card layouts that card printing fills and previews. One instance lives from start-up to
// exit; the main window sets one of the three flags before each showing.
class TfrmPermitReports : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmPermitReports.html")
public:
    explicit TfrmPermitReports(const TPermitReportSources& sources, QWidget* parent = nullptr);
    ~TfrmPermitReports() override;

    bool xbIndividual = false;
    bool xbIssueDate = false;
    bool xbExpireDate = false;
    // "Issue Date Range" or "Expiration Date Range", set by the main window.
    QLabel* lblDateRange() const;

    // The card layouts; card printing binds or clears their photos and shows their placeholders
    // and address lines before it prints one.
    TReportLayout rptADPermit;
    TReportLayout rptBIPermit;
    TReportLayout rptTCSmallPermit;
    TReportLayout rptTCLargePermit;
    TReportLayout rptCHPermit;
    TReportLayout rptWPPermit;
    TReportLayout rptCWPermit;

    // Fills the card's texts from qryPrintPermit's first row and tblConfig's current row, and
    // previews it. A card that cannot be drawn is reported in a message; nothing is printed.
    void PrintCard(const TReportLayout& layout);

    // The condition on PERMITS.PERMITTYPE for the chosen type: that type, or every type the user
    // may see ('$$' keeps the list valid when there is none).
    QString TypeFilter() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void bbPrintClick();
    void bbCancelClick();
    void PrintByPerson();
    void PrintByDate(bool byExpiry);
    void OpenNameList();
    // Shows `holder` as the combo's choice, the list read from there on.
    void ShowHolder(const TPermitHolder& holder);
    void HolderCompleted(const QModelIndex& index);
    void HolderTyped();
    void dbcbPermitTypeChanged(int index);
    QString StatusName(int code) const;
    QString EmployeeName(const QString& perNo) const;

    std::unique_ptr<Ui::TfrmPermitReports> ui;
    TPermitReportSources m_sources;
    // The holder combo's list, and its completer's: the holders whose name begins as typed.
    TPermitHolderList* m_holders = nullptr;
    TPermitHolderList* m_matches = nullptr;
};

// The one instance, created at start-up in the "User Interface" step.
extern TfrmPermitReports* frmPermitReports;
