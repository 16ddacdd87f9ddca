/*
 * Saves and reuses a user's "last entry" for each permit type, in the PERMITS_USR table. Save runs
 * when a permit is stored: it writes that permit's person, business, clerk and dates into the
 * user's row for the type. Use runs on a new permit: it offers the saved business and person
 * through yes/no prompts and copies whichever the user accepts. Both functions do nothing unless
 * the type's ASKCOPY switch is on in the user's agency configuration.
 */
#include "PermitLastEntry.h"

#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvSQLDatabase.h"
#include "CvUniqueID.h"
#include "dmAccess.h"
#include "dmPermits.h"
#include "PermitCodes.h"

#include <memory>

namespace {
// The person and address of a permit, in the order they are copied.
const QStringList& PersonFields()
{
    // Matches TPermitIndexLinks::PersonFields name for name, differing only in letter case for the
    // first five.
    static const QStringList fields{
        QStringLiteral("MNINO"),  QStringLiteral("LNAME"),     QStringLiteral("FNAME"),     QStringLiteral("MNAME"),
        QStringLiteral("TITLE"),  QStringLiteral("StreetNum"), QStringLiteral("StreetDir"), QStringLiteral("Street"),
        QStringLiteral("AptLot"), QStringLiteral("City"),      QStringLiteral("State"),     QStringLiteral("Zip"),
        QStringLiteral("Phone"),  QStringLiteral("County"),    QStringLiteral("Longitude"), QStringLiteral("Latitude")};
    return fields;
}

const QStringList& DateAndClerkFields()
{
    static const QStringList fields{QStringLiteral("APPLYDATE"), QStringLiteral("ISSUEDATE"),
                                    QStringLiteral("EXPIREDATE"), QStringLiteral("CLERK")};
    return fields;
}

// Values, not texts, so that nulls stay null.
void CopyFields(const TCvDataSet* from, TCvDataSet* to, const QStringList& fields)
{
    for (const QString& name : fields)
        to->FieldByName(name).SetValue(from->FieldByName(name).Value());
}

void EnsureEditing(TCvDataSet* dataSet)
{
    // A row already in edit or insert state is not put into Edit again.
    if (dataSet->State() != TDataSetState::dsEdit && dataSet->State() != TDataSetState::dsInsert)
        dataSet->Edit();
}

bool AskYes(const QString& question)
{
    return TCvPrompts::Instance().MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}
} // namespace

QString TPermitLastEntry::AskCopyFlagName(const QString& permitType)
{
    const TPermitType* type = TPermitCodes::FindType(permitType.trimmed());
    // Unknown types give an empty name, which AskCopy treats as off. Example: "ch" gives
    // "CHASKCOPY".
    return type ? type->Code + QStringLiteral("ASKCOPY") : QString();
}

bool TPermitLastEntry::AskCopy(const QString& permitType)
{
    const QString flag = AskCopyFlagName(permitType);
    if (flag.isEmpty() || !dtmAccess)
        return false;
    // The switches of the user's own agency as they stand now, wherever another command left the
    // table; an agency without a configuration offers nothing.
    dtmPermits->ReadConfigAgain();
    if (dtmPermits->ConfigKeyOfAgency(dtmAccess->xsAgencyAbbrev).isNull())
        return false;
    // The switch is read from tblConfig as it stands after ConfigKeyOfAgency.
    return dtmPermits->tblConfig()->FieldByName(flag).AsBoolean();
}

QString TPermitLastEntry::BusinessNameField(const QString& permitType)
{
    if (permitType == QLatin1String("BI"))
        return QStringLiteral("PURCHASEDFROMNAME");
    // A concealed-handgun permit has no business link, so it gets empty names here. BI uses its
    // purchased-from columns, and every other type uses the employer columns.
    return permitType == QLatin1String("CH") ? QString() : QStringLiteral("EmployerName");
}

QString TPermitLastEntry::BusinessNumberField(const QString& permitType)
{
    if (permitType == QLatin1String("BI"))
        return QStringLiteral("PURCHASEDFROM");
    return permitType == QLatin1String("CH") ? QString() : QStringLiteral("MBINO");
}

void TPermitLastEntry::Save(const QString& userName, TCvDataSet* lastEntries)
{
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    const QString permitType = permit->FieldByName(QStringLiteral("PERMITTYPE")).AsString().trimmed().toUpper();
    // A permit of no known type has no switch and no last entry.
    if (!AskCopy(permitType))
        return;

    TCvSQLDatabase* db = dtmPermits->dbPermits();
    // The query is owned here and is released on every return and on every exception.
    std::unique_ptr<TCvMSQuery> entry(db->CreateDataSet());
    entry->SetSQLText(
        QStringLiteral("SELECT * FROM PERMITS_USR WHERE USERNAME = :UserName AND PERMITTYPE = :PermitType"));
    entry->ParamByName(QStringLiteral("UserName")).Value = userName;
    entry->ParamByName(QStringLiteral("PermitType")).Value = permitType;
    entry->Open();
    // Inserts the user's row for this type the first time, then reopens the query so the Edit
    // below has a row to work on.
    if (entry->IsEmpty()) {
        entry->Close();
        db->ExecSQL(QStringLiteral("INSERT INTO PERMITS_USR (USERNAME, PERMITTYPE, UNIQUEKEY) VALUES (?, ?, ?)"),
                    {userName, permitType, NewUniqueKey()});
        entry->Open();
    }
    entry->Edit();
    try {
        TField& business = entry->FieldByName(QStringLiteral("BUSINESS"));
        TField& businessNo = entry->FieldByName(QStringLiteral("MBINO"));
        const TCvMSQuery* detail = dtmPermits->DetailDataSet(permitType);
        const QString nameField = BusinessNameField(permitType);
        // Types with no business link, or with no detail data set, clear the saved business rather
        // than keeping an older one.
        if (nameField.isEmpty() || !detail) {
            business.Clear();
            businessNo.Clear();
        } else {
            business.SetValue(detail->FieldByName(nameField).AsString().trimmed());
            businessNo.SetValue(detail->FieldByName(BusinessNumberField(permitType)).AsString().trimmed());
        }
        CopyFields(permit, entry.get(), PersonFields());
        // PERMITTYPE is copied along with the rest, so the saved row keeps the type it was looked
        // up by.
        CopyFields(permit, entry.get(),
                   {QStringLiteral("CLERK"), QStringLiteral("PERMITTYPE"), QStringLiteral("APPLYDATE"),
                    QStringLiteral("ISSUEDATE"), QStringLiteral("EXPIREDATE")});
        entry->Post();
    } catch (...) {
        entry->Cancel();
        throw;
    }
    // Refreshed so that a list showing the last entries picks up the row just saved.
    if (lastEntries && lastEntries->Active())
        lastEntries->Refresh();
}

bool TPermitLastEntry::Use(TCvDataSet* lastEntries, const QString& permitNo)
{
    // Refreshed so that an entry saved earlier in this run is found by the Locate below.
    if (lastEntries->Active())
        lastEntries->Refresh();
    else
        lastEntries->Open();
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    ReopenDataSet(permit, QStringLiteral("PermitNo"), permitNo);
    const QString permitType = permit->FieldByName(QStringLiteral("PERMITTYPE")).AsString().trimmed().toUpper();
    // Locate also moves lastEntries onto that type's row, which the field reads below use.
    if (!AskCopy(permitType) || !lastEntries->Locate(QStringLiteral("PERMITTYPE"), permitType, loCaseInsensitive))
        return false;

    bool copied = false;
    const QString nameField = BusinessNameField(permitType);
    TCvMSQuery* detail = dtmPermits->DetailDataSet(permitType);
    // The prompt is shown only when the type has a business link and a saved business number. A
    // refusal leaves the detail row alone.
    if (!nameField.isEmpty() && detail &&
        !lastEntries->FieldByName(QStringLiteral("MBINO")).AsString().trimmed().isEmpty() &&
        AskYes(QStringLiteral("Use MBI from last entry?"))) {
        // A weapon purchase has no detail row yet: this edit creates it.
        detail->Edit();
        detail->FieldByName(nameField).SetValue(
            lastEntries->FieldByName(QStringLiteral("BUSINESS")).AsString().trimmed());
        detail->FieldByName(BusinessNumberField(permitType))
            .SetValue(lastEntries->FieldByName(QStringLiteral("MBINO")).AsString().trimmed());
        detail->Post();
        copied = true;
    }
    // The person prompt is independent of the business one: either, both or neither may be copied.
    if (!lastEntries->FieldByName(QStringLiteral("MNINO")).AsString().trimmed().isEmpty() &&
        AskYes(QStringLiteral("Use MNI from last entry?"))) {
        EnsureEditing(permit);
        CopyFields(lastEntries, permit, PersonFields());
        copied = true;
    }
    // Dates and clerk come along only when something else was accepted. The permit is then posted
    // once, covering the person copy as well.
    if (copied) {
        EnsureEditing(permit);
        CopyFields(lastEntries, permit, DateAndClerkFields());
        permit->Post();
    }
    // False when the switch is off, when no saved entry exists for the type, or when the user
    // declined both prompts.
    return copied;
}
