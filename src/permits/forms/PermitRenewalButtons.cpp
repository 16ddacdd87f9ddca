/*
 * Wires a type panel's add and delete renewal buttons to that type's renewals data set. Adding
 * asks for confirmation and starts a renewal row from the current permit through TPermitRenewals.
 * It then edits the row in the record view dialog and, once saved, applies it to the permit and
 * emits RenewalSaved. Deleting asks for confirmation and deletes the current renewal row.
 * SetViewOnly disables both buttons, and both handlers also return early while view-only.
 */
#include "PermitRenewalButtons.h"

#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmEMPMAST.h"
#include "dmPermits.h"
#include "fmRecordView.h"
#include "PermitRenewals.h"

#include <QAbstractButton>

const QString TPermitRenewalButtons::AddQuestion = QStringLiteral("Add Permit Renewal?");
const QString TPermitRenewalButtons::DeleteQuestion = QStringLiteral("Delete Permit Renewal?");
const QString TPermitRenewalButtons::NothingToDelete = QStringLiteral("There are no Permit Renewals to delete.");

TPermitRenewalButtons::TPermitRenewalButtons(QAbstractButton* add, QAbstractButton* remove, TCvDataSet* renewals,
                                             const QString& typeCode, const QString& dialogCaption, QObject* parent)
    : QObject(parent), m_add(add), m_remove(remove), m_renewals(renewals), m_typeCode(typeCode),
      m_caption(dialogCaption)
{
    connect(add, &QAbstractButton::clicked, this, &TPermitRenewalButtons::AddRenewal);
    connect(remove, &QAbstractButton::clicked, this, &TPermitRenewalButtons::DeleteRenewal);
    // Starts writable; the form calls SetViewOnly once it knows the permit.
    SetViewOnly(false);
}

void TPermitRenewalButtons::SetViewOnly(bool viewOnly)
{
    m_viewOnly = viewOnly;
    if (m_add)
        m_add->setEnabled(!viewOnly);
    if (m_remove)
        m_remove->setEnabled(!viewOnly);
}

void TPermitRenewalButtons::AddRenewal()
{
    TCvDataSet* permit = dtmPermits->qryViewPermit();
    // A renewal needs an open permit with a current row; the view-only flag is checked here as
    // well as by the disabled button.
    if (m_viewOnly || !permit->Active() || permit->IsEmpty())
        return;
    if (TCvPrompts::Instance().MessageDlg(AddQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Without the employee module the clerk lookup is given a null data set.
    TCvDataSet* employees = dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr;
    // Previous name is kept upper-case and at most 60 characters; the clerk lookup also carries
    // TdtmEMPMAST::OffersEmployee, handed over through a lambda.
    const QList<TRecordViewField> fields{
        {QStringLiteral("Previous Name"), QStringLiteral("PREVIOUSNAME"), TRecordViewField::UpperText, 60},
        {QStringLiteral("Application Date"), QStringLiteral("APPLYDATE"), TRecordViewField::Date},
        {QStringLiteral("Expiration Date"), QStringLiteral("EXPIREDATE"), TRecordViewField::Date},
        {QStringLiteral("Status"), QStringLiteral("STATUS"), TRecordViewField::Lookup, 0, dtmPermits->tblStatus(),
         QStringLiteral("STATUSCODE"), QStringLiteral("STATUSNAME")},
        {QStringLiteral("Clerk"), QStringLiteral("CLERK"), TRecordViewField::Lookup, 0, employees,
         QStringLiteral("PERNO"), QStringLiteral("NAME"), [] { return &TdtmEMPMAST::OffersEmployee; }}};
    try {
        TPermitRenewals::BeginRenewal(m_renewals, permit, m_typeCode);
        const bool saved = TfrmRecordView::Edit(m_renewals, m_caption, fields, false, true);
        // Whatever the dialog returns, a row still in insert or edit state is cancelled here, so
        // the renewals set never stays in an edit state after the dialog.
        if (m_renewals->State() == TDataSetState::dsInsert || m_renewals->State() == TDataSetState::dsEdit)
            m_renewals->Cancel();
        // Only a saved dialog goes on to move the permit's expiry date.
        if (!saved)
            return;
        TPermitRenewals::ApplyRenewal(permit, m_renewals);
    } catch (...) {
        // On any exception a half-inserted renewal is dropped before the error is shown, and
        // RenewalSaved is not emitted.
        if (m_renewals->State() == TDataSetState::dsInsert)
            m_renewals->Cancel();
        ShowOrReportCurrentException();
        return;
    }
    // Reached only after ApplyRenewal has returned without throwing.
    emit RenewalSaved();
}

void TPermitRenewalButtons::DeleteRenewal()
{
    if (m_viewOnly)
        return;
    // A closed or empty renewals set gets a notice instead of a confirmation.
    if (!m_renewals->Active() || m_renewals->IsEmpty()) {
        TCvPrompts::Instance().MessageDlg(NothingToDelete, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (TCvPrompts::Instance().MessageDlg(DeleteQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The permit's expiry date is not touched by a delete.
    RunHandler([&] { m_renewals->Delete(); });
}
