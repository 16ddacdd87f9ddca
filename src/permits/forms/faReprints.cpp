/*
 * Reprints page of a permit. A grid shows dtmPermits->qryReprints, and the create, edit and delete
 * actions work on tblEditReprints. Each action opens that table on the current permit, uses it and
 * closes it again. Each step runs inside RunHandler and refreshes qryReprints after a write so the
 * grid shows it. closeEditReprints then cancels anything left pending and closes the table.
 * m_viewOnly starts true, so every write action returns without effect until SetPermit is called.
 * m_agency decides which collection locations the dialog offers.
 */
#include "faReprints.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "fmRecordView.h"
#include "PermitFee.h"
#include "PermitRenewals.h"
#include "ui_faReprints.h"

#include <QAbstractButton>
#include <QHeaderView>

const QString TfraReprints::DialogCaption = QStringLiteral("Reprint Permit");

namespace {
bool pending(const TCvDataSet* dataSet)
{
    // A row in edit or insert state, which closeEditReprints must cancel before closing.
    return dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert;
}

QString loginPerNo()
{
    // The main form's stored PERNO wins. Otherwise the login name is looked up through the access
    // data module. The result is empty when neither module exists.
    if (frmPermitMain && !frmPermitMain->xsUserPerNo.isEmpty())
        return frmPermitMain->xsUserPerNo;
    return dtmAccess ? dtmAccess->GetLoginPERNO(dtmAccess->UserName()) : QString();
}
} // namespace

TfraReprints::TfraReprints(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui::TfraReprints>())
{
    ui->setupUi(this);
    auto* model = new TCvDataSetModel(dtmPermits->qryReprints(), ui->grdReprints);
    model->SetColumns({{QStringLiteral("ReprintDate"), QStringLiteral("Reprint Date"), 22},
                       {QStringLiteral("PaymentType"), QStringLiteral("Payment Type"), 14},
                       {QStringLiteral("CheckNumber"), QStringLiteral("Check Number"), 12},
                       {QStringLiteral("Fee"), QStringLiteral("Fee"), 8,
                        [](const QVariant& fee) {
                            // A value TPermitFee::FromValue rejects shows as a blank cell.
                            const std::optional<QString> amount = TPermitFee::FromValue(fee);
                            return amount ? TPermitFee::DisplayText(*amount) : QString();
                        }},
                       {QStringLiteral("PermitStyle"), QStringLiteral("Permit Style"), 14},
                       {QStringLiteral("SubStation"), QStringLiteral("Collection Location"), 18},
                       {QStringLiteral("ClerkName"), QStringLiteral("Clerk"), 20}});
    ui->grdReprints->SetDataSetModel(model);
    ui->grdReprints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->grdReprints->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grdReprints->setSelectionMode(QAbstractItemView::SingleSelection);
    // Dates, styles and locations are shown whole; the clerk's name takes the room left.
    ui->grdReprints->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->grdReprints->horizontalHeader()->setStretchLastSection(true);
    // A double click does the same as the Edit button, view-only check included.
    connect(ui->grdReprints, &QAbstractItemView::doubleClicked, this, &TfraReprints::EditSelectedReprint);
}

TfraReprints::~TfraReprints() = default;

TCvDBGrid* TfraReprints::Grid() const
{
    return ui->grdReprints;
}

void TfraReprints::SetButtons(QAbstractButton* create, QAbstractButton* edit, QAbstractButton* remove)
{
    connect(create, &QAbstractButton::clicked, this, &TfraReprints::CreateReprint);
    connect(edit, &QAbstractButton::clicked, this, &TfraReprints::EditSelectedReprint);
    connect(remove, &QAbstractButton::clicked, this, &TfraReprints::DeleteReprint);
}

void TfraReprints::SetPermit(const QString& agency, bool viewOnly)
{
    m_agency = agency;
    m_viewOnly = viewOnly;
}

namespace {
QList<TRecordViewField> reprintFields(const QString& agency)
{
    TCvDataSet* employees = dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr;
    // Each entry gives a title, a field and a kind, then an optional length limit, a lookup data
    // set with its key and display fields, and a row-filter factory. The employee table is null
    // when no employee data module exists.
    return {{QStringLiteral("Reprint Date"), QStringLiteral("ReprintDate"), TRecordViewField::DateTime},
            {QStringLiteral("Payment Type"), QStringLiteral("PaymentType"), TRecordViewField::Lookup, 0,
             dtmPermits->qryPaymentType(), QStringLiteral("UniqueKey"), QStringLiteral("Description")},
            {QStringLiteral("Check Number"), QStringLiteral("CheckNumber"), TRecordViewField::UpperText, 15},
            {QStringLiteral("Fee"), QStringLiteral("Fee"), TRecordViewField::Amount},
            {QStringLiteral("Permit Style"), QStringLiteral("PermitStyle"), TRecordViewField::Lookup, 0,
             dtmPermits->tblPermitStyle(), QStringLiteral("UniqueKey"), QStringLiteral("Description")},
            {QStringLiteral("Location"), QStringLiteral("SubStation"), TRecordViewField::Lookup, 0,
             dtmPermits->qryCollectionLocations(), QStringLiteral("UniqueKey"), QStringLiteral("Location"),
             [agency]() -> TCvFieldBinding::TRowFilter {
                 // The agency's config key is looked up once, when the filter is made. Each
                 // location row is then tested against it.
                 const QVariant configKey = dtmPermits->ConfigKeyOfAgency(agency);
                 return [configKey](const TCvDataSet* locations, int row) {
                     return TdtmPermits::OffersLocation(locations, row, configKey);
                 };
             }},
            {QStringLiteral("Clerk"), QStringLiteral("Clerk"), TRecordViewField::Lookup, 0, employees,
             QStringLiteral("PERNO"), QStringLiteral("NAME"), [] { return &TdtmEMPMAST::OffersEmployee; }}};
}

void openEditReprints()
{
    // The table is reopened keyed on the UNIQUEKEY of the permit that qryViewPermit stands on.
    ReopenDataSet(dtmPermits->tblEditReprints(), QStringLiteral("UNIQUEKEY"),
                  dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("UNIQUEKEY")).Value());
}

void closeEditReprints()
{
    TCvDataSet* edit = dtmPermits->tblEditReprints();
    // A row the dialog left in edit or insert state is cancelled, so its values are dropped rather
    // than carried into the next opening.
    if (pending(edit))
        edit->Cancel();
    edit->Close();
}
} // namespace

void TfraReprints::CreateReprint()
{
    TCvDataSet* permit = dtmPermits->qryViewPermit();
    // With no permit to attach the reprint to, nothing is opened.
    if (m_viewOnly || !permit->Active() || permit->IsEmpty())
        return;
    TCvDataSet* edit = dtmPermits->tblEditReprints();
    RunHandler([&] {
        openEditReprints();
        // The new row is started from the permit, with the logged-in clerk's PERNO.
        TPermitRenewals::BeginReprint(edit, permit, loginPerNo());
        TfrmRecordView::Edit(edit, DialogCaption, reprintFields(m_agency), true, false);
        // The grid refresh follows the dialog, so a saved reprint appears in the list.
        dtmPermits->qryReprints()->Refresh();
    });
    // The close sits after the handler, so it runs on every path that returns from it.
    closeEditReprints();
}

bool TfraReprints::LocateSelected()
{
    TCvDataSet* reprints = dtmPermits->qryReprints();
    if (!reprints->Active() || reprints->IsEmpty())
        return false;
    // The key comes from the grid's current row of qryReprints. It is then looked up in the
    // freshly opened edit table.
    const QVariant key = reprints->FieldByName(QStringLiteral("UniqueKey")).Value();
    openEditReprints();
    return dtmPermits->tblEditReprints()->Locate(QStringLiteral("UniqueKey"), key);
}

void TfraReprints::EditSelectedReprint()
{
    // Like every other write path, a view-only permit's reprint is not opened for editing.
    if (m_viewOnly)
        return;
    TCvDataSet* edit = dtmPermits->tblEditReprints();
    RunHandler([&] {
        // When the reprint is no longer found, nothing is edited, but the table is still closed
        // below.
        if (LocateSelected()) {
            edit->Edit();
            TfrmRecordView::Edit(edit, DialogCaption, reprintFields(m_agency), true, false);
            dtmPermits->qryReprints()->Refresh();
        }
    });
    closeEditReprints();
}

void TfraReprints::DeleteReprint()
{
    if (m_viewOnly)
        return;
    TCvDataSet* edit = dtmPermits->tblEditReprints();
    RunHandler([&] {
        // The question is built from the located row, and any answer but Yes leaves the reprint in
        // place.
        if (LocateSelected() && TCvPrompts::Instance().MessageDlg(TPermitRenewals::DeleteReprintQuestion(edit),
                                                                  TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
            // The row is deleted through the edit table, then the grid is refreshed to drop it.
            edit->Delete();
            dtmPermits->qryReprints()->Refresh();
        }
    });
    closeEditReprints();
}
