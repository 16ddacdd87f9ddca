#pragma once

#include <QString>

class TCvDataSet;

// The last permit of each type a user closed (table PERMITS_USR, one row per user and type), and
// copying its person and business into a new permit. Both follow the agency's per-type switch
// (PERMITCONFIG.<type>ASKCOPY) on the row tblConfig stands on.
class TPermitLastEntry
{
public:
    // "ADASKCOPY" ... ; empty for a code outside the five types.
    static QString AskCopyFlagName(const QString& permitType);
    // The switch of the type in the current configuration row; false for an unknown type.
    static bool AskCopy(const QString& permitType);

    // Records the permit open in qryViewPermit as the user's last entry of its type, then re-reads
    // lastEntries when given. Raises ECvDBLockError when the user's row is being edited elsewhere,
    // and database errors; nothing is written then.
    static void Save(const QString& userName, TCvDataSet* lastEntries);

    // Opens qryViewPermit on the permit and offers the business and the person of the user's last
    // entry of its type (lastEntries: the user's rows, re-read first). Answering Yes to either also
    // copies the entry's dates and clerk. Returns true when something was copied.
    static bool Use(TCvDataSet* lastEntries, const QString& permitNo);

private:
    // The detail columns holding the business name and number of a type; empty for CH.
    static QString BusinessNameField(const QString& permitType);
    static QString BusinessNumberField(const QString& permitType);
};
