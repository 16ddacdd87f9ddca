/*
 * Creates a new permit. It draws the next "PMT" number, appends and posts a PERMITS row in
 * qryPermits, then appends the detail row that matches the permit type. A failure to get a number
 * is shown to the user and reported as an empty string. A database error cancels the pending
 * append and is raised again, so the query never stays in insert state.
 */
#include "PermitAdder.h"

#include "CvClock.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "dmMastCfg.h"
#include "dmPermits.h"
#include "PermitCodes.h"

const QString TPermitAdder::NumberType = QStringLiteral("PMT");

namespace {
// The text GetNextNumber is compared against to spot a failed draw; a blank result counts as
// failed too.
const QString kNoNumber = QStringLiteral("ERRORERRORERROR");
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString TPermitAdder::AddPermit(const QString& permitType, const QString& clerkPerNo)
{
    // A blank agency numbers the permit in the user's own agency's series.
    const QString permitNo = dtmMastCfg->GetNextNumber(NumberType, QString());
    // Returns before anything is appended, so a failed number leaves no half-made row.
    if (permitNo == kNoNumber || permitNo.trimmed().isEmpty()) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("Error Getting Next Permit Number") + kCrLf +
                                              QStringLiteral("if problem persists, see your administrator."),
                                          TMsgDlgType::mtError, mbOK);
        return QString();
    }

    // Both the entry date and the apply date get today at midnight, from TCvClock, not the current
    // time.
    const QDateTime today(TCvClock::Instance().Today(), QTime(0, 0));
    const bool clerkIsLoginUser = dtmMastCfg->SharedIniReadBool(
        QStringLiteral("Permits"), QStringLiteral("AutoPopulateClerkWithLoginUser"), false);
    TCvMSQuery* permits = dtmPermits->qryPermits();
    // Cancel in the handler undoes this append when any field assignment or the Post throws.
    permits->Append();
    try {
        permits->FieldByName(QStringLiteral("PermitNo")).SetValue(permitNo);
        permits->FieldByName(QStringLiteral("DateEntered")).SetAsDateTime(today);
        permits->FieldByName(QStringLiteral("PermitCode")).SetValue(permitType);
        permits->FieldByName(QStringLiteral("PermitStatus")).SetAsInteger(TPermitCodes::psProcessing);
        if (clerkIsLoginUser)
            permits->FieldByName(QStringLiteral("Clerk")).SetValue(clerkPerNo);
        permits->FieldByName(QStringLiteral("ApplyDate")).SetAsDateTime(today);
        permits->Post();
    } catch (...) {
        permits->Cancel();
        throw;
    }
    // Read after Post, from the row qryPermits now stands on, so the detail row can point back at
    // its permit.
    const QString permitKey = permits->FieldByName(QStringLiteral("UNIQUEKEY")).AsString();

    // Weapon purchases get their detail row when it is first written to.
    TCvMSQuery* detail = permitType == QLatin1String("WP") ? nullptr : dtmPermits->DetailDataSet(permitType);
    if (detail) {
        // The detail data set may not be open yet; opening it first makes the Append below
        // possible.
        if (!detail->Active())
            detail->Open();
        detail->Append();
        try {
            detail->FieldByName(QStringLiteral("PermitNo")).SetValue(permitNo);
            detail->FieldByName(QStringLiteral("PermitKey")).SetValue(permitKey);
            detail->Post();
        } catch (...) {
            detail->Cancel();
            throw;
        }
    }
    return permitNo;
}
