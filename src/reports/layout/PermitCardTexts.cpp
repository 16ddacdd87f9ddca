/*
 * Builds the permit cards' and lists' computed texts from a print row: holder names, street and
 * city lines, officer, expiry, business number, reason, and names looked up through
 * caller-supplied functions. Each text is a free function of the row, so a layout can bind it to a
 * calculated element, and NamedText lets a report file choose one by name. Most functions read
 * through Trimmed, so padded columns join cleanly; those that use AsString keep the value as it
 * comes.
 */
#include "PermitCardTexts.h"

#include "ReportRecord.h"

#include <QImage>

namespace PermitCardTexts {
namespace {
// The last name, with the title after a blank when there is one.
QString lastNamePart(const TReportRecord& row)
{
    // The title is appended only when present, so "SMITH" plus "JR" gives "SMITH JR" and a blank
    // title leaves no trailing blank.
    QString last = row.Trimmed(QStringLiteral("LName"));
    const QString title = row.Trimmed(QStringLiteral("Title"));
    if (!title.isEmpty())
        last += QLatin1Char(' ') + title;
    return last;
}

QString firstAndMiddle(const TReportRecord& row)
{
    // The blank is always inserted, so "JOHN" with no middle name yields "JOHN " with a trailing
    // blank.
    return row.Trimmed(QStringLiteral("FName")) + QLatin1Char(' ') + row.Trimmed(QStringLiteral("MName"));
}
} // namespace

QString HolderName(const TReportRecord& row)
{
    return lastNamePart(row) + QStringLiteral(", ") + firstAndMiddle(row);
}

QString HolderNameCH(const TReportRecord& row)
{
    const QString last = lastNamePart(row);
    // The check runs on the joined last part, so a title without a last name (" JR") still counts
    // and gets ", ".
    return (last.trimmed().isEmpty() ? QString() : last + QStringLiteral(", ")) + firstAndMiddle(row);
}

QString ListHolderName(const TReportRecord& row)
{
    return row.Trimmed(QStringLiteral("LNAME")) + QStringLiteral(", ") + firstAndMiddle(row);
}

QString StreetLine(const TReportRecord& row)
{
    return row.Trimmed(QStringLiteral("StreetNum")) + QLatin1Char(' ') + row.Trimmed(QStringLiteral("StreetDir")) +
           QLatin1Char(' ') + row.Trimmed(QStringLiteral("Street")) + QLatin1Char(' ') +
           row.Trimmed(QStringLiteral("AptLot"));
}

QString StreetLineCH(const TReportRecord& row)
{
    // QString::replace makes one left-to-right pass, so three blanks become two, not one. For
    // example "12", "", "MAIN", "" gives "12  MAIN ", which becomes "12 MAIN ".
    return StreetLine(row).replace(QLatin1String("  "), QLatin1String(" "));
}

QString CityLine(const TReportRecord& row)
{
    return row.Trimmed(QStringLiteral("City")) + QStringLiteral(", ") + row.Trimmed(QStringLiteral("State")) +
           QStringLiteral("  ") + row.Trimmed(QStringLiteral("Zip"));
}

QString CityLineCityOptional(const TReportRecord& row)
{
    const QString city = row.Trimmed(QStringLiteral("City"));
    return city + (city.isEmpty() ? QString() : QStringLiteral(", ")) + row.Trimmed(QStringLiteral("State")) +
           QStringLiteral("  ") + row.Trimmed(QStringLiteral("Zip"));
}

QString CityLineCH(const TReportRecord& row)
{
    QString line = row.Trimmed(QStringLiteral("City")) + QStringLiteral(", ") + row.Trimmed(QStringLiteral("State")) +
                   QStringLiteral("  ");
    // With city and state both empty the text is ",   ", which trims to "," (size 1), so only the
    // ZIP code remains. A state alone (", TX  ") is kept.
    if (line.trimmed().size() == 1)
        line.clear();
    line += row.Trimmed(QStringLiteral("ZIP"));
    // Collapses the double blank before the ZIP code, so "Austin, TX  78701" becomes "Austin, TX
    // 78701".
    return line.replace(QLatin1String("  "), QLatin1String(" "));
}

QString MniNumberText(const TReportRecord& row)
{
    return QStringLiteral("MNI Number: ") + row.AsString(QStringLiteral("MniNo"));
}

QString OfficerName(const TReportRecord& row)
{
    // The text is empty only when both columns are null. Otherwise the first letter of OffFirst is
    // joined to OffLast.
    if (row.IsNull(QStringLiteral("OffFirst")) && row.IsNull(QStringLiteral("OffLast")))
        return QString();
    return row.AsString(QStringLiteral("OffFirst")).left(1) + QStringLiteral(". ") +
           row.AsString(QStringLiteral("OffLast"));
}

bool ShowsExpirationLabel(const TReportRecord& row)
{
    return row.AsDateTime(QStringLiteral("ExpireDate")).isValid();
}

QString ExpiresLabelCH(const TReportRecord& row)
{
    return ShowsExpireDateCH(row) ? QStringLiteral("Expires") : QStringLiteral("Expires (No Expiration Date)");
}

bool ShowsExpireDateCH(const TReportRecord& row)
{
    return !row.AsBoolean(QStringLiteral("NoExpiration"));
}

QString BusinessNumber(const TReportRecord& row)
{
    const QString mbiNo = row.AsString(QStringLiteral("MbiNo"));
    // MbiNo is not trimmed, so a value of blanks still yields brackets around them.
    return mbiNo.isEmpty() ? QString() : QLatin1Char('[') + mbiNo + QLatin1Char(']');
}

QString ReasonText(const TReportRecord& row)
{
    const QString reason = row.AsString(QStringLiteral("REASONAPPLYING"));
    // The comparisons are case-sensitive, so "c" or "C " gives an empty text.
    if (reason == QLatin1String("C"))
        return QStringLiteral("Collection");
    if (reason == QLatin1String("H"))
        return QStringLiteral("Hunting");
    if (reason == QLatin1String("P"))
        return QStringLiteral("Protection");
    if (reason == QLatin1String("T"))
        return QStringLiteral("Target Shooting");
    return QString();
}

QString StatusName(const TReportRecord& row, const std::function<QString(int)>& lookup)
{
    const QVariant status = row.Value(QStringLiteral("PERMITSTATUS"));
    bool ok = false;
    const int code = status.toInt(&ok);
    // A null or non-integer status returns before the lookup runs. Any other code calls it, and
    // calling an empty std::function throws std::bad_function_call.
    return status.isNull() || !ok ? QString() : lookup(code);
}

QString ClerkName(const TReportRecord& row, const std::function<QString(const QString&)>& lookup)
{
    const QString clerk = row.Trimmed(QStringLiteral("CLERK"));
    // The raw CLERK value is trimmed before the test and the lookup, so a blank clerk never
    // reaches the lookup.
    return clerk.isEmpty() ? QString() : lookup(clerk);
}

QString DateRangeText(const QString& begin, const QString& end)
{
    return QStringLiteral("Date Range: ") + begin + QStringLiteral(" - ") + end;
}

bool IsPicture(const QVariant& blob)
{
    if (blob.isNull())
        return false;
    // A blob counts as a picture only if QImage can decode its bytes. Unrecognised data gives a
    // null image and false.
    return !QImage::fromData(blob.toByteArray()).isNull();
}

std::function<QString(const TReportRecord&)> NamedText(const QString& name)
{
    // "StreetLine" is the only name mapped. Any other name gives an empty function, which the
    // caller must test before calling.
    if (name == QLatin1String("StreetLine"))
        return StreetLine;
    return {};
}
} // namespace PermitCardTexts
