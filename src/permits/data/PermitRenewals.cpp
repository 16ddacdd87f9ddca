#include "PermitRenewals.h"

#include "CvClock.h"
#include "CvDataSet.h"
#include "CvRegionalSettings.h"
#include "CvUniqueID.h"

void TPermitRenewals::BeginRenewal(TCvDataSet* renewals, TCvDataSet* permit, const QString& typeCode)
{
    renewals->Append();
    renewals->FieldByName(QStringLiteral("PERMITNO")).SetValue(permit->FieldByName(QStringLiteral("PermitNo")).Value());
    renewals->FieldByName(QStringLiteral("PERMITKEY"))
        .SetValue(permit->FieldByName(QStringLiteral("UNIQUEKEY")).Value());
    renewals->FieldByName(QStringLiteral("PERMITTYPE")).SetValue(typeCode);
}

bool TPermitRenewals::ApplyRenewal(TCvDataSet* permit, TCvDataSet* renewals)
{
    const TField& expires = renewals->FieldByName(QStringLiteral("EXPIREDATE"));
    if (expires.IsNull())
        return false;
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
    reprints->FieldByName(QStringLiteral("UniqueKey")).SetValue(NewUniqueKey());
    reprints->FieldByName(QStringLiteral("Clerk")).SetValue(clerkPerNo);
    reprints->FieldByName(QStringLiteral("ReprintDate")).SetValue(TCvClock::Instance().Now());
}

void TPermitRenewals::StampReprint(TCvDataSet* reprints, const QString& perNo)
{
    reprints->FieldByName(QStringLiteral("ModifiedBy")).SetValue(perNo);
    reprints->FieldByName(QStringLiteral("LastModified")).SetValue(TCvClock::Instance().Now());
}

QString TPermitRenewals::DeleteReprintQuestion(TCvDataSet* reprints)
{
    return QStringLiteral("Delete Reprint for ") +
           TCvRegionalSettings::Instance().FormatDateTime(
               reprints->FieldByName(QStringLiteral("ReprintDate")).AsDateTime()) +
           QStringLiteral(" ?");
}
