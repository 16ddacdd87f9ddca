/*
 * Builds the adult entertainment panel from its designer form and binds its controls to the
 * permit's fields. BindFields binds the employer, position, identification, stage name, employment
 * date, case and OCA fields. It ties the business link buttons to MBINo and EmployerName. It puts
 * tblAdultRenewals in the renewal grid and under the renewal buttons with type code AD.
 */
#include "faAdultEntPanel.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "dmPermits.h"
#include "ui_faAdultEntPanel.h"

TfraAdultEntPanel::TfraAdultEntPanel(QWidget* parent)
    : TfraPermitTypePanel(parent), ui(std::make_unique<Ui::TfraAdultEntPanel>())
{
    ui->setupUi(this);
}

TfraAdultEntPanel::~TfraAdultEntPanel() = default;

void TfraAdultEntPanel::BindFields(TCvFieldBinding* fields)
{
    using Case = TCvFieldBinding::TCharCase;
    fields->BindText(ui->dbeMBINo, QStringLiteral("MBINo"));
    fields->BindText(ui->dbeEmployerName, QStringLiteral("EmployerName"));
    // Job position, other ID, its number and stage name are kept upper-case; the other text fields
    // keep the case they are typed in.
    fields->BindText(ui->dbeJobPosition, QStringLiteral("JobPosition"), Case::Upper);
    fields->BindText(ui->dbeOtherID, QStringLiteral("OtherID"), Case::Upper);
    fields->BindText(ui->dbeOtherIDNo, QStringLiteral("OTHERIDNO"), Case::Upper);
    fields->BindText(ui->dbeStageName, QStringLiteral("StageName"), Case::Upper);
    fields->BindDate(ui->dbdDateEmployed, QStringLiteral("DateEmployed"));
    fields->BindText(ui->dbeCaseNo, QStringLiteral("CaseNo"));
    fields->BindText(ui->dbeOCA, QStringLiteral("OCA"));
    SetBusinessLink(ui->btnLinkMBI, ui->btnViewMBI, ui->btnDeleteMBILink, QStringLiteral("MBINo"),
                    QStringLiteral("EmployerName"));
    ShowRenewals(ui->grdAdultRenewals, dtmPermits->tblAdultRenewals());
    SetRenewalButtons(ui->btnAddRenewal, ui->btnDeleteRenewal, dtmPermits->tblAdultRenewals(), QStringLiteral("AD"),
                      QStringLiteral("Adult Entertainment Permit Renewal"));
}
