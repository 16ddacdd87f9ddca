/*
 * Writes the rows behind permit renewals and reprints, leaving the dialogs to edit them. Each
 * Begin step appends a row to the given data set and fills in its link to the open permit, but
 * never posts it. CheckRenewalEntered rejects a renewal that is still blank before it is saved.
 * ApplyRenewal then carries the saved renewal's expiry date over to the permit. StampModified
 * fills in who saved a row and when.
 */
#include "PermitRenewals.h"

#include "CvClock.h"
#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "CvUniqueID.h"

// Raised as EDBEditError by CheckRenewalEntered when none of the renewal's own five fields holds
// any text.
const QString TPermitRenewals::EmptyRenewal =
    QStringLiteral("Nothing has been entered for this renewal. Fill in at least one field, or choose Cancel.");

void TPermitRenewals::BeginRenewal(TCvDataSet* renewals, TCvDataSet* permit, const QString& typeCode)
{
    renewals->Append();
    // The renewal is linked to the permit twice, by number and by unique key, because the permit's
    // UNIQUEKEY goes into PERMITKEY.
    renewals->FieldByName(QStringLiteral("PERMITNO")).SetValue(permit->FieldByName(QStringLiteral("PermitNo")).Value());
    renewals->FieldByName(QStringLiteral("PERMITKEY"))
        .SetValue(permit->FieldByName(QStringLiteral("UNIQUEKEY")).Value());
    renewals->FieldByName(QStringLiteral("PERMITTYPE")).SetValue(typeCode);
}

void TPermitRenewals::CheckRenewalEntered(const TCvDataSet* renewals)
{
    // A field counts as entered when it is not null and its text is not blank after trimming, so a
    // STATUS of only spaces still counts as empty. The first entered field ends the check, and
    // EmptyRenewal is raised only when all five are empty.
    for (const QString& name : {QStringLiteral("PREVIOUSNAME"), QStringLiteral("APPLYDATE"),
                                QStringLiteral("EXPIREDATE"), QStringLiteral("STATUS"), QStringLiteral("CLERK")}) {
        const TField& field = renewals->FieldByName(name);
        if (!field.IsNull() && !field.AsString().trimmed().isEmpty())
            return;
    }
    throw EDBEditError(EmptyRenewal);
}

bool TPermitRenewals::ApplyRenewal(TCvDataSet* permit, TCvDataSet* renewals)
{
    const TField& expires = renewals->FieldByName(QStringLiteral("EXPIREDATE"));
    // A renewal with no expiry date returns false and leaves the permit as it was, without putting
    // it into edit state.
    if (expires.IsNull())
        return false;
    // Edit is called only from browse state, so a permit already being edited or inserted keeps
    // its pending changes. The permit is not posted here; saving it is left to the caller.
    if (permit->State() == TDataSetState::dsBrowse)
        permit->Edit();
    permit->FieldByName(QStringLiteral("ExpireDate")).SetValue(expires.Value());
    return true;
}

void TPermitRenewals::BeginReprint(TCvDataSet* reprints, TCvDataSet* permit, const QString& clerkPerNo)
{
    reprints->Append();
    reprints->FieldByName(QStringLiteral("PermitKey"))
        .SetValue(permit->FieldByName(QStringLiteral("UniqueKey")).Value());
    // Each reprint gets a fresh key of its own, while PermitKey ties it back to the permit's
    // UniqueKey.
    reprints->FieldByName(QStringLiteral("UniqueKey")).SetValue(NewUniqueKey());
    reprints->FieldByName(QStringLiteral("Clerk")).SetValue(clerkPerNo);
    reprints->FieldByName(QStringLiteral("ReprintDate")).SetValue(TCvClock::Instance().Now());
}

void TPermitRenewals::StampModified(TCvDataSet* row, const QString& perNo)
{
    row->FieldByName(QStringLiteral("ModifiedBy")).SetValue(perNo);
    row->FieldByName(QStringLiteral("LastModified")).SetValue(TCvClock::Instance().Now());
}

QString TPermitRenewals::DeleteReprintQuestion(TCvDataSet* reprints)
{
    // The reprint's date and time are shown in the workstation's regional format, the same one the
    // dialogs use.
    return QStringLiteral("Delete Reprint for ") +
           TCvRegionalSettings::Instance().FormatDateTime(
               reprints->FieldByName(QStringLiteral("ReprintDate")).AsDateTime()) +
           QStringLiteral(" ?");
}
