#pragma once

#include <functional>
#include <QString>
#include <QVariant>

class TReportRecord;

// The texts of the permit cards and lists that are not plain fields, each a function of the print
// row (and, where named, a lookup), so that every rule can be checked on its own.
namespace PermitCardTexts {
// Every card but the concealed-handgun one: "SMITH JR, JOHN A"; without a middle name the text
// ends in a blank.
QString HolderName(const TReportRecord& row);
// The concealed-handgun card: the ", " only after a last name or title.
QString HolderNameCH(const TReportRecord& row);
// The lists: "LNAME, FNAME MNAME", each trimmed.
QString ListHolderName(const TReportRecord& row);

// StreetNum, StreetDir, Street and AptLot, trimmed and joined by blanks.
QString StreetLine(const TReportRecord& row);
// The same with each double blank made one (one pass).
QString StreetLineCH(const TReportRecord& row);
// Bicycle and weapon-purchase cards: "City, State  Zip".
QString CityLine(const TReportRecord& row);
// Large taxicab and CW forms: the ", " only after a city.
QString CityLineCityOptional(const TReportRecord& row);
// Concealed-handgun card: without city and state only the ZIP code; double blanks made one.
QString CityLineCH(const TReportRecord& row);

// "MNI Number: " and MniNo.
QString MniNumberText(const TReportRecord& row);
// The bicycle card's officer: "J. Smith" from OffFirst and OffLast; empty when both are null.
QString OfficerName(const TReportRecord& row);
// The bicycle card shows "Expiration:" only over an expiry date.
bool ShowsExpirationLabel(const TReportRecord& row);
// The concealed-handgun card's expiry label, and whether its date shows.
QString ExpiresLabelCH(const TReportRecord& row);
bool ShowsExpireDateCH(const TReportRecord& row);
// "[MbiNo]", or empty without one.
QString BusinessNumber(const TReportRecord& row);
// REASONAPPLYING compared exactly: C, H, P, T; anything else gives an empty text.
QString ReasonText(const TReportRecord& row);

// The status name of PERMITSTATUS through the lookup; empty for a null status or an unknown code.
QString StatusName(const TReportRecord& row, const std::function<QString(int code)>& lookup);
// The clerk's NAME through the employee lookup; empty for a blank CLERK or an unknown one.
QString ClerkName(const TReportRecord& row, const std::function<QString(const QString& perNo)>& lookup);

// The date lists' range line.
QString DateRangeText(const QString& begin, const QString& end);

// Whether a blob holds a picture that can be printed.
bool IsPicture(const QVariant& blob);

// The rule of a computed text that a report file names by its function's name ("StreetLine"),
// so that the configured reports print a text as the cards do; empty for a name no rule has.
std::function<QString(const TReportRecord&)> NamedText(const QString& name);
} // namespace PermitCardTexts
