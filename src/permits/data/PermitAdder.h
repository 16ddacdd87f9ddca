#pragma once

#include <QString>

// Writes a new permit: a fresh "PMT" number of the user's agency, the PERMITS row appended to
// qryPermits (which then stands on it) and, for the types that have one from the start, its
// detail row.
class TPermitAdder
{
public:
    // clerkPerNo becomes the clerk when the shared setting Permits/AutoPopulateClerkWithLoginUser
    // is on. Returns the permit number, or an empty string when no number could be had (the
    // error box was shown). Database errors raise.
    static QString AddPermit(const QString& permitType, const QString& clerkPerNo);

    static const QString NumberType; // "PMT"
};
