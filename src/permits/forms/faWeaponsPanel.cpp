/*
 * Binds the weapon purchase panel's controls: residence and employer text fields, the job, the
 * employment date, three references, the reason for applying, two yes/no questions and the two
 * fees. The employer fields are also the targets of the MBINo business link. This panel sets up no
 * renewals.
 */
#include "faWeaponsPanel.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "ui_faWeaponsPanel.h"

TfraWeaponsPanel::TfraWeaponsPanel(QWidget* parent)
    : TfraPermitTypePanel(parent), ui(std::make_unique<Ui::TfraWeaponsPanel>())
{
    ui->setupUi(this);
}

TfraWeaponsPanel::~TfraWeaponsPanel() = default;

void TfraWeaponsPanel::BindFields(TCvFieldBinding* fields)
{
    fields->BindText(ui->dbeTownship, QStringLiteral("Township"));
    fields->BindText(ui->dbeTimeInCounty, QStringLiteral("TimeInCounty"));
    fields->BindText(ui->dbeTownshipState, QStringLiteral("TownshipState"));
    fields->BindText(ui->dbeMBINo, QStringLiteral("MBINo"));
    fields->BindText(ui->dbeEmployerName, QStringLiteral("EmployerName"));
    fields->BindText(ui->dbeJobPosition, QStringLiteral("JobPosition"));
    BindAmount(ui->dbePermitFee, QStringLiteral("PermitFee"));
    BindAmount(ui->dbeAmountPaid, QStringLiteral("AmountPaid"));
    fields->BindDate(ui->dbdDateEmployed, QStringLiteral("DateEmployed"));
    fields->BindText(ui->dbeReference1, QStringLiteral("Reference1"));
    fields->BindText(ui->dbeReference2, QStringLiteral("Reference2"));
    fields->BindText(ui->dbeReference3, QStringLiteral("Reference3"));
    // The list shows the words and stores the one-letter codes; choosing HUNTING writes "H" to
    // ReasonApplying.
    fields->BindItems(ui->dbcbReasonApplying, QStringLiteral("ReasonApplying"),
                      {{QStringLiteral("COLLECTION"), QStringLiteral("C")},
                       {QStringLiteral("HUNTING"), QStringLiteral("H")},
                       {QStringLiteral("PROTECTION"), QStringLiteral("P")},
                       {QStringLiteral("TARGET SHOOTING"), QStringLiteral("T")}});
    fields->BindBoolean(ui->chkBeenConvicted, QStringLiteral("BeenConvicted"));
    fields->BindBoolean(ui->chkBeenMental, QStringLiteral("BeenMental"));
    // A link writes MBINo and EmployerName, the same fields bound as plain text above, so the
    // employer can be typed or linked.
    SetBusinessLink(ui->btnLinkMBI, ui->btnViewMBI, ui->btnDeleteMBILink, QStringLiteral("MBINo"),
                    QStringLiteral("EmployerName"));
}
