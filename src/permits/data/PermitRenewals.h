#pragma once

#include <QString>

class TCvDataSet;

// Renewals of adult-entertainment and taxicab-driver permits (RENEWALS) and reprints of any
// permit (Reprints): the steps that write rows, apart from the dialogs that edit them.
class TPermitRenewals
{
public:
    static const QString EmptyRenewal;

    // Appends a renewal of the permit: its number, key and type.
    static void BeginRenewal(TCvDataSet* renewals, TCvDataSet* permit, const QString& typeCode);
    // A renewal with none of its own fields filled (previous name, dates, status, clerk) says
    // nothing: refused with EmptyRenewal (EDBEditError) before it is saved.
    static void CheckRenewalEntered(const TCvDataSet* renewals);
    // A saved renewal moves the permit's expiry date to its own, when it has one (a renewal
    // without an expiry date leaves the permit's as it is). Puts the permit into edit state
    // (taking its lock); true when the date was copied.
    static bool ApplyRenewal(TCvDataSet* permit, TCvDataSet* renewals);

    // Appends a reprint of the permit: a new key, the clerk (the logged-in user's person number)
    // and now.
    static void BeginReprint(TCvDataSet* reprints, TCvDataSet* permit, const QString& clerkPerNo);
    // What a reprint or a permit row gets when saved: who saved it (a person number) and when.
    static void StampModified(TCvDataSet* row, const QString& perNo);
    // "Delete Reprint for <date and time> ?"
    static QString DeleteReprintQuestion(TCvDataSet* reprints);
};
