/*
 * Defines the card and form layouts for each permit type as fixed elements positioned on bands,
 * plus FillCard, which writes the per-permit texts into a copy before it is previewed. Labels
 * created through centred and text start empty and carry names. FillCard finds them by name, keyed
 * on the layout's Name, and sets their text from the permit record, the configuration record and
 * the lookups. Field elements are left to read their column from the data source at paint time.
 * Pictures come either from the configuration, as files or blobs, or from image columns. ByName
 * rebuilds layouts until one carries the requested name.
 */
#include "PermitCardLayouts.h"

#include "PermitCardTexts.h"
#include "ReportRecord.h"

#include <QImage>

using namespace ReportDecl;

namespace PermitCardLayouts {
namespace {
const QColor kMaroon(128, 0, 0);
const QColor kOlive(128, 128, 0);
const QColor kRed(255, 0, 0);

// Short aliases for the formats used by the date and money fields below.
constexpr auto kDate = TReportFormat::Date;
constexpr auto kMoney = TReportFormat::Money;

// A text set by the hook, centred in `width` from `left`.
TReportElement centred(const QString& name, double left, double top, double width, const TReportFont& font)
{
    // The label's own text is empty and its name is what FillCard sets; Aligned centres the text
    // within width. Example: left 39.4 and width 16.45 centre at 47.625, the middle of a
    // 95.25-wide card.
    return Aligned(Label(QString(), left, top, font, name), width, Qt::AlignHCenter);
}
TReportElement centredField(const QString& field, double left, double top, double width, const TReportFont& font,
                            TReportFormat format = TReportFormat::Plain)
{
    // Like centred, but the text comes from a data field in the given format, with Plain as the
    // default.
    return Aligned(Field(field, left, top, font, format), width, Qt::AlignHCenter);
}
// A text set by the hook, at its left edge.
TReportElement text(const QString& name, double left, double top, const TReportFont& font)
{
    return Label(QString(), left, top, font, name);
}
// Photos keep their proportions inside the frame instead of being stretched to fill it.
TReportElement photo(const QString& field, const QString& name, double left, double top, double width, double height)
{
    TReportElement element = Image(field, name, left, top, width, height);
    element.Fit = TImageFit::Proportional;
    return element;
}

// A signature: a scan or pad strokes on white, kept to its proportions; its white lets the texts
// it overlaps show through.
TReportElement signaturePicture(TReportElement picture)
{
    picture.Fit = TImageFit::Proportional;
    picture.WhiteShowsThrough = true;
    return picture;
}

TReportLayout card(const QString& name, double width, double height, double margin)
{
    // Every card's single detail band is made as tall as the page less both margins, so each card
    // fills exactly one page.
    TReportLayout layout;
    layout.Name = name;
    layout.PageSize = QSizeF(width, height);
    layout.Margin = margin;
    layout.DetailWithoutRows = true;
    return layout;
}

TReportBand band(TReportBandKind kind, double height, const QList<TReportElement>& elements)
{
    TReportBand result;
    result.Kind = kind;
    result.Height = height;
    result.Elements = elements;
    return result;
}

QImage pictureFromFile(const QString& fileName)
{
    // A null QImage means the file was missing or not a readable picture; the error stops FillCard
    // before the layout is half-filled.
    QImage image(fileName);
    if (image.isNull())
        throw EReportError(QStringLiteral("The picture \"%1\" could not be loaded.").arg(fileName));
    return image;
}

void fillTexts(TReportLayout& layout, const QString& agency, const QString& title)
{
    // Every layout here has both elements: the cards in their detail band, and the two letter-size
    // forms in formHeader.
    layout.Element(QStringLiteral("ppLblAgency")).Text = agency;
    layout.Element(QStringLiteral("ppLblTitle")).Text = title;
}
} // namespace

TReportLayout ADPermit()
{
    // The detail band is 57.15 high, which equals the page height with no margin. The agency,
    // title and MNI labels are all centred at 47.625, half the card's 95.25 width.
    TReportLayout layout = card(QStringLiteral("rptADPermit"), 95.25, 57.15, 0);
    // f denotes regular fonts and b denotes bold ones, of the given point size.
    const TReportFont f8 = Font(8), b8 = Font(8, true), f9 = Font(9);
    layout.Bands = {
        band(TReportBandKind::Detail, 57.15,
             {
                 centred(QStringLiteral("ppLblAgency"), 39.4, 5.3, 16.45, f9),
                 centred(QStringLiteral("ppLblTitle"), 30.3, 9.3, 34.65, Font(10, true)),
                 centred(QStringLiteral("ppLblMNI"), 34.9, 14.3, 25.45, b8),
                 Hidden(Box(QStringLiteral("ppShpNoImage2"), 6.1, 18.5, 30.4, 24.3)),
                 photo(QStringLiteral("IMAGE01"), QStringLiteral("ppDBImage1"), 6.1, 18.5, 30.4, 24.6),
                 Label(QStringLiteral("Name:"), 38.6, 18.8, f8),
                 text(QStringLiteral("ppLblName"), 38.6, 22.0, b8),
                 Hidden(Label(QStringLiteral("Image"), 15.9, 25.4, f9, QStringLiteral("ppLblImage2"))),
                 Label(QStringLiteral("Position:"), 38.6, 25.7, f8),
                 Field(QStringLiteral("JobPosition"), 38.6, 28.8, b8),
                 Hidden(Label(QStringLiteral("not available"), 11.6, 30.4, f9, QStringLiteral("ppLblNotAvail2"))),
                 Label(QStringLiteral("Stage Name:"), 38.6, 32.5, f8),
                 Field(QStringLiteral("StageName"), 38.6, 35.7, b8),
                 Label(QStringLiteral("Race:"), 38.9, 39.4, f8),
                 Label(QStringLiteral("Sex:"), 47.9, 39.4, f8),
                 Label(QStringLiteral("Date of Birth:"), 55.0, 39.4, f8),
                 centredField(QStringLiteral("Race"), 38.9, 42.6, 9.0, b8),
                 centredField(QStringLiteral("Sex"), 47.9, 42.6, 7.1, b8),
                 centredField(QStringLiteral("DOB"), 55.0, 42.6, 18.0, b8, kDate),
                 [] {
                     // The caption has the photo's left edge and width, 6.1 and 30.4, so it
                     // centres under the picture, wrapping onto more lines if needed.
                     TReportElement caption = Aligned(
                         Label(QString(), 6.1, 44.2, Font(8), QStringLiteral("ppLblCaption")), 30.4, Qt::AlignHCenter);
                     caption.WordWrap = true;
                     return caption;
                 }(),
                 Label(QStringLiteral("Issued On:"), 38.9, 46.3, f8),
                 Label(QStringLiteral("Expires On:"), 56.6, 46.3, f8),
                 Field(QStringLiteral("IssueDate"), 38.9, 49.5, b8, kDate),
                 Field(QStringLiteral("ExpireDate"), 56.6, 49.5, b8, kDate),
             })};
    return layout;
}

TReportLayout BIPermit()
{
    // With a 6.35 margin on a 152.4-high page, the printable height is 152.4 - 12.7 = 139.7, which
    // is the detail band's height. The centre line is 88.9 / 2 = 44.45, where the agency (34.1 +
    // 20.7 / 2) and title (25.4 + 38.1 / 2) meet.
    TReportLayout layout = card(QStringLiteral("rptBIPermit"), 101.6, 152.4, 6.35);
    const TReportFont f10 = Font(10), b10 = Font(10, true);
    // Example: "Registration Fee:" at 42.3 is given width 70.7 - 42.3 = 28.4, so it ends at 70.7,
    // and the fee field begins at 71.7.
    const auto rightLabel = [&](const QString& caption, double left, double top) {
        // Right-aligned so that the amounts line up, ending a millimetre before them.
        return Aligned(Label(caption, left, top, b10), 70.7 - left, Qt::AlignRight);
    };
    // Each value begins a blank past its caption's end, so the receipt never reads "Address:6926".
    layout.Bands = {band(TReportBandKind::Detail, 139.7,
                         {
                             centred(QStringLiteral("ppLblAgency"), 34.1, 0.0, 20.7, b10),
                             centred(QStringLiteral("ppLblTitle"), 25.4, 4.5, 38.1, Font(11, true)),
                             Label(QStringLiteral("Registration #:"), 0.0, 15.3, b10),
                             Field(QStringLiteral("PermitNo"), 25.8, 15.3, f10),
                             Label(QStringLiteral("Tag #:"), 0.0, 20.6, b10),
                             Field(QStringLiteral("ReceiptNo"), 11.4, 20.6, f10),
                             Label(QStringLiteral("Registered To:"), 0.0, 25.9, b10),
                             text(QStringLiteral("ppLblName"), 25.8, 25.9, f10),
                             Label(QStringLiteral("Address:"), 0.0, 31.2, b10),
                             text(QStringLiteral("pplblBIStreet"), 16.3, 31.2, f10),
                             text(QStringLiteral("pplblBICity"), 16.3, 36.2, f10),
                             Label(QStringLiteral("Issue Date:"), 0.0, 41.3, b10),
                             Field(QStringLiteral("IssueDate"), 19.9, 41.3, f10, kDate),
                             Label(QStringLiteral("Expiration:"), 40.7, 41.3, b10, QStringLiteral("pplblBIExpireDate")),
                             Field(QStringLiteral("ExpireDate"), 60.1, 41.3, f10, kDate),
                             Label(QStringLiteral("Purchased From:"), 0.0, 46.6, b10),
                             Field(QStringLiteral("Business"), 30.1, 46.6, f10),
                             Label(QStringLiteral("Make:"), 0.0, 51.9, b10),
                             Field(QStringLiteral("Make"), 11.0, 51.9, f10),
                             Label(QStringLiteral("Original Paint:"), 0.0, 57.1, b10),
                             Field(QStringLiteral("PaintColor"), 25.1, 57.1, f10),
                             Label(QStringLiteral("Frame Color:"), 0.0, 62.4, b10),
                             Field(QStringLiteral("FrameColor"), 23.0, 62.4, f10),
                             Label(QStringLiteral("Fender Color:"), 0.0, 67.7, b10),
                             Field(QStringLiteral("FenderColor"), 24.2, 67.7, f10),
                             Label(QStringLiteral("Serial #:"), 0.0, 73.0, b10),
                             Field(QStringLiteral("SerialNo"), 14.8, 73.0, f10),
                             Label(QStringLiteral("OAN:"), 0.0, 78.3, b10),
                             Field(QStringLiteral("OAN"), 10.0, 78.3, f10),
                             HLine(12.7, 107.2, 63.5, 1.1),
                             centred(QStringLiteral("pplblBIOfficer"), 34.7, 108.0, 19.5, b10),
                             rightLabel(QStringLiteral("Registration Fee:"), 42.3, 120.9),
                             Field(QStringLiteral("RegisterFee"), 71.7, 121.2, f10, kMoney),
                             rightLabel(QStringLiteral("Amount Paid:"), 48.4, 126.2),
                             Field(QStringLiteral("AmountPaid"), 71.7, 126.5, f10, kMoney),
                         })};
    return layout;
}

TReportLayout TCSmallPermit()
{
    // With no margin, the card's middle is 88.9 / 2 = 44.45. The agency (30.7 + 27.5 / 2) and
    // title (22.2 + 44.5 / 2) both centre there.
    TReportLayout layout = card(QStringLiteral("rptTCSmallPermit"), 88.9, 50.8, 0);
    const TReportFont f8 = Font(8), b8 = Font(8, true), f9 = Font(9);
    layout.Bands = {
        band(TReportBandKind::Detail, 50.8,
             {
                 centred(QStringLiteral("ppLblAgency"), 30.7, 5.3, 27.5, Font(9, true)),
                 centred(QStringLiteral("ppLblTitle"), 22.2, 9.5, 44.5, Font(10, true)),
                 Hidden(Box(QStringLiteral("ppShpNoImage"), 3.2, 16.4, 30.4, 24.3)),
                 photo(QStringLiteral("IMAGE01"), QStringLiteral("ppDBImage2"), 3.2, 16.7, 30.4, 24.6),
                 Label(QStringLiteral("MNI No.:"), 34.7, 16.7, f8),
                 Field(QStringLiteral("MNINo"), 46.8, 16.7, b8),
                 Hidden(Label(QStringLiteral("Image"), 12.4, 21.2, f9, QStringLiteral("ppLblImage"))),
                 Label(QStringLiteral("Name:"), 34.7, 21.2, f8),
                 text(QStringLiteral("ppLblName"), 43.4, 21.2, b8),
                 Label(QStringLiteral("Race:"), 34.7, 25.7, f8),
                 Label(QStringLiteral("Sex:"), 43.7, 25.7, f8),
                 Label(QStringLiteral("Date of Birth:"), 50.8, 25.7, f8),
                 Hidden(Label(QStringLiteral("not available"), 8.2, 26.2, f9, QStringLiteral("ppLblNotAvail"))),
                 centredField(QStringLiteral("Race"), 34.7, 28.8, 9.0, b8),
                 centredField(QStringLiteral("Sex"), 43.7, 28.8, 7.1, b8),
                 centredField(QStringLiteral("DOB"), 50.8, 28.8, 18.0, b8, kDate),
                 Label(QStringLiteral("Issued On:"), 34.7, 33.3, f8),
                 Label(QStringLiteral("Expires On:"), 52.4, 33.3, f8),
                 Field(QStringLiteral("IssueDate"), 34.7, 36.5, b8, kDate),
                 Field(QStringLiteral("ExpireDate"), 52.4, 36.5, b8, kDate),
                 Label(QStringLiteral("Employer:"), 34.7, 41.3, f8),
                 centred(QStringLiteral("ppLblCaption"), 3.2, 41.5, 30.4, f8),
                 Field(QStringLiteral("EmployerName"), 34.7, 44.5, b8),
             })};
    return layout;
}

TReportLayout TCLargePermit()
{
    // The band height 99.06 equals 101.6 - 2 * 1.27. The agency and title are centred over the
    // background picture rather than the page: 73.0 + 61.9 / 2 = 81.0 + 45.9 / 2 = 103.95.
    TReportLayout layout = card(QStringLiteral("rptTCLargePermit"), 152.4, 101.6, 1.27);
    const TReportFont b11 = Font(11, true), m11 = Font(11, true, kMaroon), b10 = Font(10, true);
    // A plain memo whose text FillCard sets from the configuration, unlike the data-bound memo on
    // the weapon form.
    TReportElement comments = Memo(QStringLiteral("ppMemoComments"), 56.4, 53.2, 90.2, 11.9, b11);
    // m11 is bold maroon, used for the holder's data; b11 is bold black, used for its captions.
    layout.Bands = {
        band(TReportBandKind::Detail, 99.06,
             {
                 Picture(QStringLiteral("ppBackground"), 73.0, 8.5, 61.9, 71.7),
                 centred(QStringLiteral("ppLblAgency"), 81.0, 8.5, 45.9, Font(12, true)),
                 photo(QStringLiteral("IMAGE01"), QStringLiteral("ppdbTCPermitImage"), 0.8, 10.1, 54.2, 72.5),
                 centred(QStringLiteral("ppLblTitle"), 72.1, 13.5, 63.7, Font(14, true)),
                 Label(QStringLiteral("Permit #:"), 56.4, 20.1, b11),
                 Field(QStringLiteral("PermitNo"), 77.5, 20.1, m11),
                 Label(QStringLiteral("Issued To:"), 56.4, 25.7, b11),
                 text(QStringLiteral("ppLblName"), 77.5, 25.7, m11),
                 Label(QStringLiteral("DOB:"), 56.4, 31.8, b11),
                 Field(QStringLiteral("DOB"), 77.5, 31.8, m11, kDate),
                 Label(QStringLiteral("Address:"), 56.4, 36.8, b11),
                 text(QStringLiteral("pplblTCPermitStreet"), 77.5, 36.8, m11),
                 text(QStringLiteral("pplblTCPermitCity"), 77.5, 41.0, m11),
                 Label(QStringLiteral("Cab Co.:"), 56.4, 46.6, b11),
                 Field(QStringLiteral("EmployerName"), 77.5, 46.6, m11),
                 comments,
                 Label(QStringLiteral("Expiration Date:"), 56.4, 67.5, b11),
                 Field(QStringLiteral("ExpireDate"), 88.4, 67.5, b11, kDate),
                 signaturePicture(Picture(QStringLiteral("ppSignature"), 72.2, 72.8, 65.9, 9.5)),
                 Label(QStringLiteral("Signed:"), 56.4, 78.8, b10),
                 HLine(70.4, 82.0, 70.1, 0.8),
                 Label(QStringLiteral("Chief of Police"), 90.8, 83.3, b10),
             })};
    return layout;
}

TReportLayout CHPermit()
{
    TReportLayout layout = card(QStringLiteral("rptCHPermit"), 85.725, 53.975, 0);
    // Duplex printing turns on the short side; the previewer passes this to the printer so the
    // back band lands on the reverse side of the same sheet.
    layout.Duplex = TReportDuplex::ShortSide;
    const TReportFont f8 = Font(8), b8 = Font(8, true), f9 = Font(9), red9 = Font(9, true, kRed);
    // Fitted proportionally, as the photos are, so a logo of any shape keeps its aspect inside
    // 16.9 by 16.4.
    TReportElement logo = Picture(QStringLiteral("ppimgLogo"), 66.1, 11.1, 16.9, 16.4);
    logo.Fit = TImageFit::Proportional;
    TReportElement hair = centredField(QStringLiteral("HairColor"), 68.0, 32.5, 12.2, f8);
    // Hair is the last and narrowest column, so a long colour wraps onto a second line instead of
    // running past the box.
    hair.WordWrap = true;
    TReportElement message = Memo(QStringLiteral("ppMemoMessage"), 8.2, 13.5, 69.3, 19.6, f8);
    message.Stretch = true;
    TReportElement boldMessage = Memo(QStringLiteral("ppMemoBoldMessage"), 8.2, 34.7, 69.3, 16.1, Font(8, true, kRed));
    boldMessage.Stretch = true;
    boldMessage.Alignment = Qt::AlignHCenter;
    // ShiftBelow names the message memo, the element this one is shifted below, since both memos
    // stretch.
    boldMessage.ShiftBelow = message.Name;

    // The box from 28.6 to 80.2 is split by the three vertical lines into four columns. Each value
    // is centred in its column, for example Height at 28.6 + 13.2 = 41.8 and Hair at 68.0 + 12.2 =
    // 80.2.
    TReportBand front =
        band(TReportBandKind::Detail, 53.975,
             {
                 centred(QStringLiteral("ppLblTitle"), 2.1, 1.3, 81.525, Font(14, true)),
                 centred(QStringLiteral("ppLblAgency"), 2.1, 6.3, 81.525, Font(11, true, kOlive)),
                 Hidden(Box(QStringLiteral("ppshpNoWeaponImage"), 2.1, 10.8, 25.4, 29.4)),
                 photo(QStringLiteral("Image01"), QStringLiteral("ppDBImage3"), 2.1, 10.8, 25.4, 29.4),
                 logo,
                 text(QStringLiteral("ppLblName"), 28.6, 11.6, b8),
                 text(QStringLiteral("ppLblStreet"), 28.6, 15.9, b8),
                 text(QStringLiteral("ppLblCity"), 28.6, 19.6, b8),
                 Hidden(Label(QStringLiteral("Image"), 9.0, 20.9, f9, QStringLiteral("ppslblNoWeaponImage"))),
                 Label(QStringLiteral("DOB"), 28.6, 23.8, b8),
                 centredField(QStringLiteral("DOB"), 35.2, 23.8, 20.0, b8, kDate),
                 Hidden(Label(QStringLiteral("not available"), 4.8, 27.8, f9, QStringLiteral("ppslblNoWeaponImage2"))),
                 Box(QString(), 28.6, 28.0, 51.6, 8.7),
                 VLine(41.8, 28.0, 2.6, 8.7),
                 VLine(54.5, 28.0, 2.6, 8.7),
                 VLine(67.7, 28.0, 2.6, 8.7),
                 Label(QStringLiteral("HEIGHT"), 29.6, 28.8, f8),
                 Label(QStringLiteral("WEIGHT"), 42.6, 28.8, f8),
                 Label(QStringLiteral("EYES"), 57.7, 28.8, f8),
                 Label(QStringLiteral("HAIR"), 70.4, 28.8, f8),
                 centredField(QStringLiteral("Height"), 28.6, 32.5, 13.2, f8),
                 centredField(QStringLiteral("Weight"), 41.8, 32.5, 12.7, f8),
                 centredField(QStringLiteral("EyeColor"), 55.0, 32.5, 12.7, f8),
                 hair,
                 Label(QStringLiteral("Expires"), 28.6, 37.6, red9, QStringLiteral("pplblExpires")),
                 Named(Field(QStringLiteral("ExpireDate"), 41.8, 37.6, red9, kDate), QStringLiteral("pptxtExpireDate")),
                 signaturePicture(Picture(QStringLiteral("ppPermitSignature"), 52.7, 39.7, 30.4, 8.5)),
                 signaturePicture(
                     Image(QStringLiteral("Signature"), QStringLiteral("ppHolderSignature"), 2.1, 40.5, 41.8, 10.3)),
                 Label(QStringLiteral("SHERIFF"), 59.8, 47.9, b8),
             });
    // The back is a summary band, printed once after the detail band; the centred issue date spans
    // the same 2.1 to 83.625 as the front's title.
    TReportBand back = band(TReportBandKind::Summary, 53.975,
                            {
                                centredField(QStringLiteral("IssueDate"), 2.1, 5.8, 81.525, b8, kDate),
                                Label(QStringLiteral("LICENSE #"), 20.4, 9.5, b8),
                                Field(QStringLiteral("PermitNo"), 36.5, 9.5, b8),
                                message,
                                boldMessage,
                            });
    // Forces the back onto its own page, which is the reverse side under short-side duplex.
    back.NewPage = true;
    layout.Bands = {front, back};
    return layout;
}

namespace {
// The header band of the two letter-size forms.
TReportBand formHeader()
{
    // A 215.9-wide page with 6.35 margins leaves 203.2, with its middle at 101.6. The agency (81.6
    // + 40.0 / 2), title (73.2 + 56.8 / 2) and MNI (78.6 + 46.0 / 2) all centre there.
    return band(TReportBandKind::PageHeader, 17.5,
                {
                    centred(QStringLiteral("ppLblAgency"), 81.6, 0.5, 40.0, Font(10, true)),
                    centred(QStringLiteral("ppLblTitle"), 73.2, 5.3, 56.8, Font(11, true)),
                    centred(QStringLiteral("ppLblMNI"), 78.6, 10.1, 46.0, Font(8, true)),
                });
}

TReportLayout form(const QString& name)
{
    TReportLayout layout;
    layout.Name = name;
    // 215.9 by 279.4 is letter size when the units are millimetres.
    layout.PageSize = QSizeF(215.9, 279.4);
    layout.Margin = 6.35;
    layout.DetailWithoutRows = true;
    return layout;
}
} // namespace

TReportLayout WPPermit()
{
    TReportLayout layout = form(QStringLiteral("rptWPPermit"));
    const TReportFont f10 = Font(10), b10 = Font(10, true), f12 = Font(12), b12 = Font(12, true);
    TReportElement comments = Memo(QStringLiteral("ppMemoComments"), 5.6, 98.7, 188.6, 23.5, f10);
    // Turned into a data memo, so the text comes from the Comments column of the permit row rather
    // than from FillCard.
    comments.Kind = TReportElementKind::DataMemo;
    comments.Field = QStringLiteral("Comments");
    // A long comment is printed whole: the band grows rather than cut it off.
    comments.Stretch = true;
    TReportBand detail = band(
        TReportBandKind::Detail, 140.5,
        {
            Label(QStringLiteral("Registration #:"), 0.0, 0.5, b12),
            Field(QStringLiteral("PermitNo"), 32.0, 0.5, f12),
            Label(QStringLiteral("Status:"), 118.8, 1.3, b10),
            text(QStringLiteral("pplblStatus"), 138.9, 1.6, f10),
            Label(QStringLiteral("State Number:"), 0.0, 6.1, b10),
            Field(QStringLiteral("STATENO"), 32.0, 6.1, f10),
            Label(QStringLiteral("Agency Number:"), 118.8, 6.1, b10),
            Field(QStringLiteral("AGENCYNO"), 147.9, 6.1, f10),
            Label(QStringLiteral("Apply Date:"), 118.8, 12.4, b10),
            Field(QStringLiteral("ApplyDate"), 138.9, 12.4, f10, kDate),
            text(QStringLiteral("ppLblName"), 27.8, 13.0, f10),
            Label(QStringLiteral("Registered To:"), 0.3, 13.2, b10),
            Label(QStringLiteral("Address:"), 0.0, 18.0, b10),
            text(QStringLiteral("ppLblStreet"), 27.8, 18.0, f10),
            Label(QStringLiteral("Issue Date:"), 118.8, 18.0, b10),
            Field(QStringLiteral("IssueDate"), 138.9, 18.0, f10, kDate),
            text(QStringLiteral("ppLblCity"), 27.8, 23.3, f10),
            Label(QStringLiteral("Expiration:"), 118.8, 23.5, b10),
            Field(QStringLiteral("ExpireDate"), 138.9, 23.8, f10, kDate),
            Label(QStringLiteral("State:"), 70.1, 29.9, b10),
            Field(QStringLiteral("TownshipState"), 82.3, 29.9, f10),
            Label(QStringLiteral("Township:"), 0.0, 30.2, b10),
            Field(QStringLiteral("Township"), 19.6, 30.2, f10),
            Label(QStringLiteral("Time in County:"), 0.0, 35.5, b10),
            Field(QStringLiteral("TimeinCounty"), 29.1, 35.5, f10),
            Field(QStringLiteral("EmployerName"), 29.1, 42.3, f10),
            text(QStringLiteral("pplblMBINo"), 89.7, 42.3, f10),
            Label(QStringLiteral("Employer Name:"), 0.3, 42.6, b10),
            Field(QStringLiteral("DateEmployed"), 100.0, 47.9, f10, kDate),
            Field(QStringLiteral("JobPosition"), 29.4, 48.2, f10),
            Label(QStringLiteral("Date Employed:"), 70.9, 48.2, b10),
            Label(QStringLiteral("Position:"), 0.3, 48.4, b10),
            Field(QStringLiteral("Reference1"), 29.4, 55.6, f10),
            Label(QStringLiteral("References:"), 0.3, 55.8, b10),
            Field(QStringLiteral("Reference2"), 29.4, 60.6, f10),
            Field(QStringLiteral("Reference3"), 29.4, 65.6, f10),
            Label(QStringLiteral("Reason for preferring a handweapon:"), 0.0, 73.0, b10),
            text(QStringLiteral("lblReason"), 69.3, 73.0, f10),
            CheckBox(QStringLiteral("BeenConvicted"), QStringLiteral("myDBCheckBox1"), 0.3, 79.4, 6.3),
            Label(QStringLiteral("Have you been convicted in any court for a crime punishable by more than 2 years "
                                 "in prison or of a felony?"),
                  5.8, 80.4, f10),
            CheckBox(QStringLiteral("BeenMental"), QStringLiteral("myDBCheckBox2"), 0.3, 84.7, 6.3),
            Label(QStringLiteral("Have you even been adjudicated mentally defective or have you ever been committed "
                                 "to a mental institution?"),
                  5.8, 86.0, f10),
            Label(QStringLiteral("Comments:"), 0.0, 93.9, b10),
            comments,
            Label(QStringLiteral("Amount Paid:"), 50.3, 129.9, b10),
            Field(QStringLiteral("AmountPaid"), 75.7, 129.9, f10, kMoney),
            Label(QStringLiteral("Permit Fee:"), 0.0, 130.2, b10),
            Field(QStringLiteral("PermitFee"), 23.5, 130.2, f10, kMoney),
            Label(QStringLiteral("Clerk:"), 0.0, 135.5, b10),
            text(QStringLiteral("pplblClerk"), 23.8, 135.5, f10),
        });
    // The footer is empty; its 13.2 height only keeps space clear at the bottom of each page.
    layout.Bands = {formHeader(), detail, band(TReportBandKind::PageFooter, 13.2, {})};
    return layout;
}

TReportLayout CWPermit()
{
    TReportLayout layout = form(QStringLiteral("rptCWPermit"));
    const TReportFont f10 = Font(10), b10 = Font(10, true), f12 = Font(12), b12 = Font(12, true);
    // The first rows match the weapon form's position for position; the clerk line moves up to
    // 30.2 to close the gap where the form's other rows would be.
    TReportBand detail = band(TReportBandKind::Detail, 59.3,
                              {
                                  Label(QStringLiteral("Registration #:"), 0.0, 0.5, b12),
                                  Field(QStringLiteral("PermitNo"), 32.0, 0.5, f12),
                                  Label(QStringLiteral("Status:"), 118.8, 1.3, b10),
                                  text(QStringLiteral("pplblStatus"), 138.9, 1.6, f10),
                                  Label(QStringLiteral("State Number:"), 0.0, 6.1, b10),
                                  Field(QStringLiteral("STATENO"), 32.0, 6.1, f10),
                                  Label(QStringLiteral("Agency Number:"), 118.8, 6.1, b10),
                                  Field(QStringLiteral("AGENCYNO"), 147.9, 6.1, f10),
                                  Label(QStringLiteral("Apply Date:"), 118.8, 12.4, b10),
                                  Field(QStringLiteral("ApplyDate"), 138.9, 12.4, f10, kDate),
                                  text(QStringLiteral("ppLblName"), 27.8, 13.0, f10),
                                  Label(QStringLiteral("Registered To:"), 0.3, 13.2, b10),
                                  Label(QStringLiteral("Address:"), 0.0, 18.0, b10),
                                  text(QStringLiteral("ppLblStreet"), 27.8, 18.0, f10),
                                  Label(QStringLiteral("Issue Date:"), 118.8, 18.0, b10),
                                  Field(QStringLiteral("IssueDate"), 138.9, 18.0, f10, kDate),
                                  text(QStringLiteral("ppLblCity"), 27.8, 23.3, f10),
                                  Label(QStringLiteral("Expiration:"), 118.8, 23.5, b10),
                                  Field(QStringLiteral("ExpireDate"), 138.9, 23.8, f10, kDate),
                                  Label(QStringLiteral("Clerk:"), 0.0, 30.2, b10),
                                  text(QStringLiteral("pplblClerk"), 23.8, 30.2, f10),
                              });
    layout.Bands = {formHeader(), detail, band(TReportBandKind::PageFooter, 13.2, {})};
    return layout;
}

TReportLayout ByName(const QString& name)
{
    // Each candidate is built in full before its name is compared. For example, "rptCHPermit"
    // builds five layouts and returns the fifth.
    for (TReportLayout (*make)() : {ADPermit, BIPermit, TCSmallPermit, TCLargePermit, CHPermit, WPPermit, CWPermit}) {
        TReportLayout layout = make();
        if (layout.Name == name)
            return layout;
    }
    // Thrown when no layout carries the name, after all seven have been tried.
    throw EReportError(QStringLiteral("There is no report %1.").arg(name));
}

void FillCard(TReportLayout& layout, const TReportRecord& print, const TReportRecord& config,
              const TPermitCardLookups& lookups)
{
    using namespace PermitCardTexts;
    // The agency text is shared by every card; each branch reads its own header column for the
    // title.
    const QString agency = config.AsString(QStringLiteral("RptAgency"));
    const QString& name = layout.Name;
    // Sets a named element's text in the layout being filled, never in the layout it was copied
    // from.
    const auto set = [&](const QString& element, const QString& value) { layout.Element(element).Text = value; };

    if (name == QLatin1String("rptADPermit")) {
        fillTexts(layout, agency, config.AsString(QStringLiteral("ADHdr")));
        set(QStringLiteral("ppLblMNI"), MniNumberText(print));
        set(QStringLiteral("ppLblName"), HolderName(print));
        set(QStringLiteral("ppLblCaption"), config.AsString(QStringLiteral("ADImg")));
    } else if (name == QLatin1String("rptBIPermit")) {
        fillTexts(layout, agency, config.AsString(QStringLiteral("BIHdr")));
        set(QStringLiteral("ppLblName"), HolderName(print));
        // The address lines are filled only if visible. Their visibility is set on the layout
        // before this call, and a hidden line keeps the empty text it was built with.
        if (layout.Element(QStringLiteral("pplblBIStreet")).Visible)
            set(QStringLiteral("pplblBIStreet"), StreetLine(print));
        if (layout.Element(QStringLiteral("pplblBICity")).Visible)
            set(QStringLiteral("pplblBICity"), CityLine(print));
        set(QStringLiteral("pplblBIOfficer"), OfficerName(print));
        // The expiration caption shows or hides from the permit row. The date field beside it is
        // not hidden along with it.
        layout.Element(QStringLiteral("pplblBIExpireDate")).Visible = ShowsExpirationLabel(print);
    } else if (name == QLatin1String("rptTCSmallPermit")) {
        fillTexts(layout, agency, config.AsString(QStringLiteral("TCHdr")));
        set(QStringLiteral("ppLblName"), HolderName(print));
        set(QStringLiteral("ppLblCaption"), config.AsString(QStringLiteral("TCImg")));
    } else if (name == QLatin1String("rptTCLargePermit")) {
        fillTexts(layout, agency, config.AsString(QStringLiteral("TCHdr")));
        set(QStringLiteral("ppLblName"), HolderName(print));
        if (layout.Element(QStringLiteral("pplblTCPermitStreet")).Visible)
            set(QStringLiteral("pplblTCPermitStreet"), StreetLine(print));
        if (layout.Element(QStringLiteral("pplblTCPermitCity")).Visible)
            set(QStringLiteral("pplblTCPermitCity"), CityLineCityOptional(print));
        // An empty configured path clears the picture to a null image. A non-empty path that
        // cannot be loaded throws from pictureFromFile, leaving the remaining texts unset.
        const QString background = config.Trimmed(QStringLiteral("TCBackground"));
        layout.Element(QStringLiteral("ppBackground")).Picture =
            background.isEmpty() ? QImage() : pictureFromFile(background);
        const QString signature = config.Trimmed(QStringLiteral("TCSignature"));
        layout.Element(QStringLiteral("ppSignature")).Picture =
            signature.isEmpty() ? QImage() : pictureFromFile(signature);
        set(QStringLiteral("ppMemoComments"), config.AsString(QStringLiteral("TCComments")));
    } else if (name == QLatin1String("rptCHPermit")) {
        // The CH card alone prints its agency and header in capitals.
        fillTexts(layout, agency.toUpper(), config.AsString(QStringLiteral("CHHdr")).toUpper());
        set(QStringLiteral("ppLblName"), HolderNameCH(print));
        set(QStringLiteral("ppLblStreet"), StreetLineCH(print));
        set(QStringLiteral("ppLblCity"), CityLineCH(print));
        set(QStringLiteral("pplblExpires"), ExpiresLabelCH(print));
        layout.Element(QStringLiteral("pptxtExpireDate")).Visible = ShowsExpireDateCH(print);
        // A blob that is no picture would leave an empty frame; it gets the placeholder too.
        const bool noPhoto = !IsPicture(print.Value(QStringLiteral("Image01")));
        // The placeholder box and its two labels follow the photo: all three show only when
        // Image01 holds no picture.
        for (const char* placeholder : {"ppshpNoWeaponImage", "ppslblNoWeaponImage", "ppslblNoWeaponImage2"})
            layout.Element(QLatin1String(placeholder)).Visible = noPhoto;
        // QImage::fromData gives a null image for empty or unreadable bytes, so a missing logo or
        // signature prints nothing instead of throwing.
        layout.Element(QStringLiteral("ppimgLogo")).Picture =
            QImage::fromData(config.Value(QStringLiteral("AgencyImage")).toByteArray());
        layout.Element(QStringLiteral("ppPermitSignature")).Picture =
            QImage::fromData(config.Value(QStringLiteral("Signature")).toByteArray());
        set(QStringLiteral("ppMemoMessage"), config.AsString(QStringLiteral("CHMessage")));
        set(QStringLiteral("ppMemoBoldMessage"), config.AsString(QStringLiteral("CHBoldMessage")));
    } else if (name == QLatin1String("rptWPPermit") || name == QLatin1String("rptCWPermit")) {
        // The two forms share every text except the header column, the city line's rule, and the
        // two lines only the weapon form has.
        const bool wp = name == QLatin1String("rptWPPermit");
        fillTexts(layout, agency, config.AsString(wp ? QStringLiteral("WPHdr") : QStringLiteral("CWHdr")));
        set(QStringLiteral("ppLblMNI"), MniNumberText(print));
        set(QStringLiteral("ppLblName"), HolderName(print));
        set(QStringLiteral("ppLblStreet"), StreetLine(print));
        set(QStringLiteral("ppLblCity"), wp ? CityLine(print) : CityLineCityOptional(print));
        // A lookup left unset in TPermitCardLookups is replaced by one returning an empty string,
        // so the status or clerk line prints blank.
        const auto noStatus = [](int) { return QString(); };
        const auto noClerk = [](const QString&) { return QString(); };
        set(QStringLiteral("pplblStatus"),
            StatusName(print, lookups.StatusName ? lookups.StatusName : std::function<QString(int)>(noStatus)));
        set(QStringLiteral("pplblClerk"),
            ClerkName(print, lookups.ClerkName ? lookups.ClerkName : std::function<QString(const QString&)>(noClerk)));
        // The business number and reason elements exist only on the weapon form; filling them on
        // the CW layout would name elements it lacks.
        if (wp) {
            set(QStringLiteral("pplblMBINo"), BusinessNumber(print));
            set(QStringLiteral("lblReason"), ReasonText(print));
        }
    } else {
        // A layout whose name none of the branches knows is refused before anything is previewed.
        throw EReportError(QStringLiteral("There is no report %1.").arg(name));
    }
}
} // namespace PermitCardLayouts
