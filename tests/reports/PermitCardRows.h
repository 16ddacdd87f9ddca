/*
 * Builds in-memory fixture data for the permit card tests: solid-colour JPEG bytes, a print row
 * with a sample value under every column the cards read, and one agency's configuration row.
 * TestJpeg feeds the picture columns of both rows, so a card's image slots get pictures that
 * decode to known sizes. Each builder returns a fresh QVariantMap on every call, so a test may
 * alter its copy without touching another test's. Dates are ISO strings with milliseconds and no
 * zone, fees are doubles and yes-or-no flags are ints.
 */
#pragma once

// A print row with every column any permit card reads, and an agency's configuration row.

#include <QBuffer>
#include <QImage>
#include <QVariantMap>

// Paints a width by height image in one colour and encodes it as JPEG; TestJpeg(120, 160) gives
// bytes that decode to a 120 by 160 picture, so a test can tell pictures apart by their size.
// Callers pass their own colour where a picture should differ from the default, such as white for
// signatures.
inline QByteArray TestJpeg(int width, int height, const QColor& color = Qt::darkCyan)
{
    // RGB32 carries no alpha channel, which JPEG could not store anyway.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes, so no file is ever created.
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is already open for writing; if the save fails, bytes stays
    // empty and an empty array is returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Returns one print row keyed by the exact column names the card layouts read, letter case
// included: PERMITSTATUS, CLERK and the application columns are in capitals, the rest in mixed
// case.
inline QVariantMap FullPrintRow()
{
    // Shared as the issue date; ExpireDate is one year later and ApplyDate two weeks earlier, so
    // every date a card might print differs from the others.
    const QString date = QStringLiteral("2026-02-03T00:00:00.000");
    // Image01 is a 120 by 160 portrait and Signature a white 200 by 50 strip; NoExpiration,
    // BeenConvicted and BeenMental are 0, so the row describes a permit that expires, and the
    // three fees are doubles.
    return {
        {QStringLiteral("PermitNo"), QStringLiteral("XY26-0001")},
        {QStringLiteral("LName"), QStringLiteral("SMITH")},
        {QStringLiteral("FName"), QStringLiteral("JOHN")},
        {QStringLiteral("MName"), QStringLiteral("A")},
        {QStringLiteral("Title"), QStringLiteral("JR")},
        {QStringLiteral("MniNo"), QStringLiteral("M100")},
        {QStringLiteral("MbiNo"), QStringLiteral("B-77")},
        {QStringLiteral("JobPosition"), QStringLiteral("DANCER")},
        {QStringLiteral("StageName"), QStringLiteral("STARLIGHT")},
        {QStringLiteral("Race"), QStringLiteral("W")},
        {QStringLiteral("Sex"), QStringLiteral("M")},
        {QStringLiteral("DOB"), QStringLiteral("1980-07-09T00:00:00.000")},
        {QStringLiteral("IssueDate"), date},
        {QStringLiteral("ExpireDate"), QStringLiteral("2027-02-03T00:00:00.000")},
        {QStringLiteral("ApplyDate"), QStringLiteral("2026-01-20T00:00:00.000")},
        {QStringLiteral("Image01"), TestJpeg(120, 160)},
        {QStringLiteral("ReceiptNo"), QStringLiteral("T-9")},
        {QStringLiteral("Business"), QStringLiteral("BIKE BARN")},
        {QStringLiteral("Make"), QStringLiteral("TREK")},
        {QStringLiteral("PaintColor"), QStringLiteral("RED")},
        {QStringLiteral("FrameColor"), QStringLiteral("BLUE")},
        {QStringLiteral("FenderColor"), QStringLiteral("BLACK")},
        {QStringLiteral("SerialNo"), QStringLiteral("SN12345")},
        {QStringLiteral("OAN"), QStringLiteral("OAN77")},
        {QStringLiteral("RegisterFee"), 5.0},
        {QStringLiteral("AmountPaid"), 5.0},
        {QStringLiteral("PermitFee"), 25.0},
        {QStringLiteral("OffFirst"), QStringLiteral("Jane")},
        {QStringLiteral("OffLast"), QStringLiteral("Doe")},
        {QStringLiteral("StreetNum"), QStringLiteral("12")},
        {QStringLiteral("StreetDir"), QStringLiteral("N")},
        {QStringLiteral("Street"), QStringLiteral("MAIN ST")},
        {QStringLiteral("AptLot"), QStringLiteral("4B")},
        {QStringLiteral("City"), QStringLiteral("SPRINGFIELD")},
        {QStringLiteral("State"), QStringLiteral("TX")},
        {QStringLiteral("Zip"), QStringLiteral("75001")},
        {QStringLiteral("EmployerName"), QStringLiteral("YELLOW CAB")},
        {QStringLiteral("Height"), QStringLiteral("511")},
        {QStringLiteral("Weight"), QStringLiteral("180")},
        {QStringLiteral("EyeColor"), QStringLiteral("BROWN")},
        {QStringLiteral("HairColor"), QStringLiteral("BLACK")},
        {QStringLiteral("NoExpiration"), 0},
        {QStringLiteral("Signature"), TestJpeg(200, 50, Qt::white)},
        {QStringLiteral("PERMITSTATUS"), 1},
        {QStringLiteral("CLERK"), QStringLiteral("0042")},
        {QStringLiteral("REASONAPPLYING"), QStringLiteral("H")},
        {QStringLiteral("STATENO"), QStringLiteral("ST-1")},
        {QStringLiteral("AGENCYNO"), QStringLiteral("AG-1")},
        {QStringLiteral("Township"), QStringLiteral("CENTER")},
        {QStringLiteral("TownshipState"), QStringLiteral("TX")},
        {QStringLiteral("TimeinCounty"), QStringLiteral("10 years")},
        {QStringLiteral("DateEmployed"), QStringLiteral("2015-05-01T00:00:00.000")},
        {QStringLiteral("Reference1"), QStringLiteral("REF ONE")},
        {QStringLiteral("Reference2"), QStringLiteral("REF TWO")},
        {QStringLiteral("Reference3"), QStringLiteral("REF THREE")},
        {QStringLiteral("BeenConvicted"), 0},
        {QStringLiteral("BeenMental"), 0},
        {QStringLiteral("Comments"), QStringLiteral("No remarks.")},
    };
}

// Returns the configuration of agency XY: a header for each permit type, the image captions, the
// handgun card's two messages, a 64 by 64 agency logo and a white 150 by 40 signature.
// TCBackground and TCSignature are null QStrings, so those settings read as unset. TCRptSize is
// "3.5x2", the size the report tests pair with the small taxicab layout.
inline QVariantMap FullConfigRow()
{
    return {
        {QStringLiteral("RptAgency"), QStringLiteral("Demo County Sheriff")},
        {QStringLiteral("RptAgency_Abbrev"), QStringLiteral("XY")},
        {QStringLiteral("ADHdr"), QStringLiteral("Adult Entertainer")},
        {QStringLiteral("ADImg"), QStringLiteral("Photo on file")},
        {QStringLiteral("BIHdr"), QStringLiteral("Bicycle Registration")},
        {QStringLiteral("TCHdr"), QStringLiteral("Taxicab Driver")},
        {QStringLiteral("TCImg"), QStringLiteral("Driver")},
        {QStringLiteral("TCBackground"), QString()},
        {QStringLiteral("TCSignature"), QString()},
        {QStringLiteral("TCComments"), QStringLiteral("Carry at all times")},
        {QStringLiteral("CHHdr"), QStringLiteral("Concealed Handgun License")},
        {QStringLiteral("CHMessage"), QStringLiteral("This license must be carried with the handgun.")},
        {QStringLiteral("CHBoldMessage"), QStringLiteral("NOT VALID WITHOUT PHOTO ID")},
        {QStringLiteral("WPHdr"), QStringLiteral("Weapon Purchase Permit")},
        {QStringLiteral("CWHdr"), QStringLiteral("Carry Weapon Permit")},
        {QStringLiteral("AgencyImage"), TestJpeg(64, 64, Qt::darkBlue)},
        {QStringLiteral("Signature"), TestJpeg(150, 40, Qt::white)},
        {QStringLiteral("TCRptSize"), QStringLiteral("3.5x2")},
    };
}
