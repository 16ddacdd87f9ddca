#pragma once

#include <QString>

// The permit whose card is printed, as the details form knows it.
struct TPermitCardRequest
{
    QString PermitNo;
    QString PermitKey;      // PERMITS.UNIQUEKEY
    QString PermitNoAgency; // the agency of the permit number, whose configuration row prints it
    QString PermitType;     // "AD", "BI", "CH", "TC" or "WP"
};

// Prints the card of the permit's type: positions the agency's configuration row, writes the
// type's print query into qryPrintPermit (the person's latest front mugshot joined where the card
// has a photo), shows or hides the card's photo placeholder and address lines, and previews the
// card through the reports form. A missing configuration row or taxicab card size is reported in
// the agency's words; nothing is printed then. Returns whether a card was previewed.
//
// The caller posts the permit first, so that the card shows what is stored.
bool PrintPermitCard(const TPermitCardRequest& request);
