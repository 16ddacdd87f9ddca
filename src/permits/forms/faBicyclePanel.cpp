/*
 * Builds the bicycle registration panel and binds it to the permit's fields. These are the
 * bicycle's text fields, two amounts, three colour lookups over the vehicle colour table and the
 * issuing officer list. It also binds the seller, whose number and name the business link buttons
 * work on.
 */
#include "faBicyclePanel.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "CvMSAccess.h"
#include "dmMastCfg.h"
#include "ui_faBicyclePanel.h"

TfraBicyclePanel::TfraBicyclePanel(QWidget* parent)
    : TfraPermitTypePanel(parent), ui(std::make_unique<Ui::TfraBicyclePanel>())
{
    ui->setupUi(this);
}

TfraBicyclePanel::~TfraBicyclePanel() = default;

void TfraBicyclePanel::BindFields(TCvFieldBinding* fields)
{
    fields->BindText(ui->dbeReceiptNo, QStringLiteral("ReceiptNo"));
    fields->BindText(ui->dbeMake, QStringLiteral("Make"));
    fields->BindText(ui->dbeSerialNo, QStringLiteral("SerialNo"));
    fields->BindText(ui->dbeOAN, QStringLiteral("OAN"));
    BindAmount(ui->dbeRegisterFee, QStringLiteral("RegisterFee"));
    BindAmount(ui->dbeAmountPaid, QStringLiteral("AmountPaid"));
    // Without the configuration module the colour lookups get no table; a closed colour table is
    // opened first, an open one is used as it is.
    TCvDataSet* colours = dtmMastCfg ? dtmMastCfg->tblVehClr() : nullptr;
    if (colours && !colours->Active())
        colours->Open();
    // All three colour combos share the one table, storing CODE and showing DESCRIPT.
    for (const auto& [combo, field] : {std::pair{ui->dbcbOriginalPaint, QStringLiteral("OriginalPaint")},
                                       std::pair{ui->dbcbFrameColor, QStringLiteral("FrameColor")},
                                       std::pair{ui->dbcbFenderColor, QStringLiteral("FenderColor")}})
        fields->BindLookup(combo, field, colours, QStringLiteral("CODE"), QStringLiteral("DESCRIPT"));
    BindEmployeeList(ui->dbcbIssueOfficer, QStringLiteral("IssueOfficer"));
    fields->BindText(ui->dbePurchasedFromName, QStringLiteral("PURCHASEDFROMNAME"));
    fields->BindText(ui->dbePurchasedFrom, QStringLiteral("PurchasedFrom"));
    // PurchasedFrom is the business number field and PURCHASEDFROMNAME the name field the link
    // buttons are given.
    SetBusinessLink(ui->btnLinkMBI, ui->btnViewMBI, ui->btnDeleteMBILink, QStringLiteral("PurchasedFrom"),
                    QStringLiteral("PURCHASEDFROMNAME"));
}
