/*
 * Carries out the checks that surround a change of status on the open permit. StatusChanged acts
 * only while the permit is edited. It first warns when an Expired status clashes with No
 * Expiration. For Approved, it then gathers the holder's alerts through PersonAlerts and lets the
 * clerk keep or undo the approval. PersonAlerts loads the person into the name-index module's
 * shared tblMNI and asks stored routines for warrant, field-interview and trespass counts.
 * PostPermitWithReasonNotes asks PendingReasonNote, which compares the status with its stored
 * value, before it posts the permit.
 */
#include "PermitStatusRules.h"

#include "CalcFieldsQuery.h"
#include "CvClock.h"
#include "CvDataSet.h"
#include "CvDBLib.h"
#include "CvPrompts.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "PermitCodes.h"
#include "utMniIntelFlags.h"

#include <algorithm>

const QString TPermitStatusRules::DeniedReasonText = QStringLiteral("The permit has been denied because ");
const QString TPermitStatusRules::RevokedReasonText = QStringLiteral("The permit has been revoked because ");
const QString TPermitStatusRules::ExpirationConflictText =
    QStringLiteral("There is a conflict between the 'No Expiration' setting and the status choice of 'Expired'.");

namespace {
const QString kStatus = QStringLiteral("PermitStatus");

bool editing(const TCvDataSet* permit)
{
    return permit->State() == TDataSetState::dsEdit;
}

// A null status becomes -1, so status values can be compared with the status codes as plain ints.
int statusOf(const QVariant& value)
{
    return value.isNull() ? -1 : value.toInt();
}

// The routine is given a copy of the parameters, so the caller's map stays as it was passed.
QVariant callRoutine(TCvSQLDatabase* db, const QString& name, const QVariantMap& params)
{
    QVariantMap values = params;
    return TCvStoredRoutines::Call(name, db->Db(), values);
}
} // namespace

QStringList TPermitStatusRules::PersonAlerts(TdtmMNI* mni, const QString& mniNo, QString* personName, bool* found)
{
    *found = false;
    QStringList alerts;
    // A blank person number returns no alerts, with found left false, and tblMNI is not touched.
    if (mniNo.trimmed().isEmpty())
        return alerts;
    TCvDataSet* person = mni->tblMNI();
    // This moves the module's shared tblMNI to the person; StatusChanged closes it again once the
    // alerts are read.
    ReopenDataSet(person, QStringLiteral("MniNo"), mniNo);
    if (person->IsEmpty())
        return alerts;
    *found = true;
    if (personName)
        *personName = person->FieldByName(QStringLiteral("FName")).AsString() + QLatin1Char(' ') +
                      person->FieldByName(QStringLiteral("LName")).AsString();
    // The intel flags set on the person's row are added first, then the three routine results, and
    // the whole list is sorted afterwards.
    GetSetIntelFlags(mni->dbMNI(), person, alerts);
    // The person's number goes to the routines as a value, never into SQL text.
    const QVariantMap byPerson{{QStringLiteral("MNINo"), mniNo}};
    const QVariantMap byPersonToday{{QStringLiteral("MNINo"), mniNo},
                                    {QStringLiteral("AsOf"), TCvClock::Instance().Now()}};
    if (callRoutine(mni->dbMNI(), QStringLiteral("MNI.dbo.fncv_CalcWarActInvolvmt"), byPerson).toInt() != 0)
        alerts.append(QStringLiteral("Active Warrants/Wants"));
    if (callRoutine(mni->dbMNI(), QStringLiteral("KESMO.dbo.fncv_GetActiveFieldInterviewRequestCountByMNINo"),
                    byPersonToday)
            .toInt() > 0)
        alerts.append(QStringLiteral("Active Field Interview Requests"));
    if (callRoutine(mni->dbMNI(), QStringLiteral("KESMO.dbo.fncv_GetActiveTrespassWarningCountByMNINo"), byPersonToday)
            .toInt() > 0)
        alerts.append(QStringLiteral("Active Trespass Warnings"));
    // Sorting ignores case, so an entry such as "active x" sorts among the "Active ..." entries
    // instead of after all of them.
    std::sort(alerts.begin(), alerts.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return alerts;
}

bool TPermitStatusRules::StatusChanged(TCvDataSet* permit, TdtmMNI* mni)
{
    // Only the edit state counts here: a permit being inserted gets neither the conflict warning
    // nor the alert check.
    if (!editing(permit))
        return false;
    CheckNoExpirationConflict(permit);
    TField& status = permit->FieldByName(kStatus);
    // Any status other than Approved, or a missing name-index module, stops here once the conflict
    // check has run.
    if (statusOf(status.Value()) != TPermitCodes::psApproved || !mni)
        return false;
    QString name;
    bool found = false;
    const QStringList alerts =
        PersonAlerts(mni, permit->FieldByName(QStringLiteral("MNINo")).AsString(), &name, &found);
    // tblMNI is closed whether or not any alerts were found, so the person is not left open in the
    // shared data set.
    mni->tblMNI()->Close();
    if (alerts.isEmpty())
        return false;
    TCvPrompts::TaskDialog dialog;
    dialog.caption = QStringLiteral("Intel Flags");
    dialog.type = TMsgDlgType::mtWarning;
    dialog.instruction = name + QStringLiteral(" has intel flags set in MNI");
    dialog.content = alerts.join(QLatin1Char('\n'));
    dialog.commands = {{ApproveResult, QStringLiteral("Approve permit")},
                       {mrNo, QStringLiteral("Do not approve permit")}};
    // Only ApproveResult keeps the new status, and false is returned. Any other result of the
    // dialog puts back the stored status.
    if (TCvPrompts::Instance().TaskDlg(dialog) == ApproveResult)
        return false;
    status.SetValue(status.OldValue());
    return true;
}

void TPermitStatusRules::CheckNoExpirationConflict(TCvDataSet* permit)
{
    if (!editing(permit) || !permit->FieldByName(QStringLiteral("NoExpiration")).AsBoolean() ||
        statusOf(permit->FieldByName(kStatus).Value()) != TPermitCodes::psExpired)
        return;
    TCvPrompts::Instance().MessageDlg(ExpirationConflictText, TMsgDlgType::mtWarning, mbOK);
}

QString TPermitStatusRules::PendingReasonNote(TCvDataSet* permit)
{
    if (!permit->Active() || permit->IsEmpty())
        return QString();
    const TField& status = permit->FieldByName(kStatus);
    const int now = statusOf(status.Value());
    // Nothing is pending when the status equals its stored value or is null. For example, a permit
    // loaded as Denied and left unchanged asks for no note.
    if (now == statusOf(status.OldValue()) || status.Value().isNull())
        return QString();
    const auto wanted = [](const QString& ident) {
        // Without the configuration module every reason is wanted. With it, the Permits setting
        // decides, and a missing entry counts as true.
        return !dtmMastCfg || dtmMastCfg->SharedIniReadBool(QStringLiteral("Permits"), ident, true);
    };
    if (now == TPermitCodes::psDenied && wanted(QStringLiteral("DeniedReason")))
        return DeniedReasonText;
    if (now == TPermitCodes::psRevoked && wanted(QStringLiteral("RevokedReason")))
        return RevokedReasonText;
    return QString();
}

void TPermitStatusRules::PostPermitWithReasonNotes(TCvDataSet* permit, const TEditNote& editNote)
{
    const QString reason = PendingReasonNote(permit);
    // Without an editNote the note is skipped, but the permit is still posted.
    if (!reason.isEmpty() && editNote)
        editNote(permit->FieldByName(QStringLiteral("PermitNo")).AsString(), reason);
    // A permit in browse state is not posted, so calling this twice does no harm.
    if (permit->State() == TDataSetState::dsEdit || permit->State() == TDataSetState::dsInsert)
        permit->Post();
}
