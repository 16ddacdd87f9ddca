/*
 * Binds the taxicab driver panel's controls: plain text fields, three amounts and an
 * earlier-refusal check box. It also sets up the MBINo/EmployerName business link and the renewals
 * held in tblTaxicabRenewals under type code "TC".
 */
#include "faTaxiCabPanel.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "dmPermits.h"
#include "ui_faTaxiCabPanel.h"

TfraTaxiCabPanel::TfraTaxiCabPanel(QWidget* parent)
    : TfraPermitTypePanel(parent), ui(std::make_unique<Ui::TfraTaxiCabPanel>())
{
    ui->setupUi(this);
}

TfraTaxiCabPanel::~TfraTaxiCabPanel() = default;

void TfraTaxiCabPanel::BindFields(TCvFieldBinding* fields)
{
    fields->BindText(ui->dbeMBINo, QStringLiteral("MBINo"));
    fields->BindText(ui->dbeEmployerName, QStringLiteral("EmployerName"));
    fields->BindText(ui->dbeStateChauffeurNo, QStringLiteral("StateChauffeurNo"));
    // The three fees go through BindAmount, so only digits and one decimal point can be typed.
    BindAmount(ui->dbeApplyFee, QStringLiteral("ApplyFee"));
    BindAmount(ui->dbePermitFee, QStringLiteral("PermitFee"));
    BindAmount(ui->dbeAmountPaid, QStringLiteral("AmountPaid"));
    fields->BindBoolean(ui->chkPreviousRefusal, QStringLiteral("PreviousRefusal"));
    SetBusinessLink(ui->btnLinkMBI, ui->btnViewMBI, ui->btnDeleteMBILink, QStringLiteral("MBINo"),
                    QStringLiteral("EmployerName"));
    // The grid and the renewal buttons are given the same renewals data set.
    ShowRenewals(ui->grdTaxiRenewals, dtmPermits->tblTaxicabRenewals());
    SetRenewalButtons(ui->btnAddRenewal, ui->btnDeleteRenewal, dtmPermits->tblTaxicabRenewals(), QStringLiteral("TC"),
                      QStringLiteral("TaxiCab Driver Permit Renewal"));
}
