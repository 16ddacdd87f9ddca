/*
 * Lays a report layout out into pages once, at construction, and then paints those pages onto a
 * paged device; WriteReportPdf does this into a PDF file. Paginate walks the detail rows and then
 * the summary. It measures each band with BandHeight, which also records how far stretching memos
 * grew, and stores a list of placed bands for each page. PaintPage replays that list through
 * PaintBand and PaintElement. Drawing works in hundredths of a millimetre, scaled to the device on
 * each page, and fonts are sized in the same units and cached by family, size and weight. The
 * print time is taken at construction, so every page shows the same one.
 */
#include "ReportRenderer.h"

#include "CvClock.h"
#include "CvDataSet.h"
#include "CvRegionalSettings.h"
#include "ReportRecord.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>

namespace {
// Drawing units per millimetre. Coordinates and font pixel sizes are in hundredths of a
// millimetre, so whole-number font sizes still resolve small steps.
constexpr double kUnitsPerMm = 100.0;
// Millimetres per typographic point, which is 1/72 inch.
constexpr double kMmPerPoint = 25.4 / 72.0;

QRectF units(const QRectF& mm)
{
    return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

// The kinds PaintElement draws as text through ElementText. Every other kind takes the shape or
// picture path.
bool isText(TReportElementKind kind)
{
    switch (kind) {
    case TReportElementKind::Label:
    case TReportElementKind::DataText:
    case TReportElementKind::Calculated:
    case TReportElementKind::Memo:
    case TReportElementKind::DataMemo:
    case TReportElementKind::PageDescription:
    case TReportElementKind::PrintDateTime:
        return true;
    default:
        return false;
    }
}

// The picture with its paper taken away: every pixel becomes the darkest colour that, laid over
// white with the least opacity, looks as it did (white turns transparent, grey ink half-transparent
// black), so over white it prints as before and over anything else only the ink shows.
QImage withoutWhite(const QImage& picture)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int red = qRed(pixel), green = qGreen(pixel), blue = qBlue(pixel);
            const int paper = std::min({red, green, blue});
            // What the pixel's own opacity leaves of the paper is no longer there.
            const int alpha = (255 - paper) * qAlpha(pixel) / 255;
            if (alpha == 0) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // alpha above zero implies paper below 255, so inkAlpha is never zero in the division.
            // Example: grey (200,200,200,255) gives paper 200, alpha 55 and ink 0, which is black
            // at 55/255 opacity and shows as 200 again over white. Red (255,100,100) becomes
            // (255,0,0) at alpha 155.
            const int inkAlpha = 255 - paper;
            const auto ink = [paper, inkAlpha](int channel) { return (channel - paper) * 255 / inkAlpha; };
            line[x] = qRgba(ink(red), ink(green), ink(blue), alpha);
        }
    }
    return image;
}

// The record of a band printed without a row: every field reads as null.
class TEmptyRecord : public TReportRecord
{
public:
    // HasField answers true, so nothing read from this record raises for a missing field. Every
    // text prints blank, a checkbox prints unticked and a data image prints nothing.
    bool HasField(const QString&) const override { return true; }
    QVariant Value(const QString&) const override { return QVariant(); }
};
} // namespace

TReportRenderer::TReportRenderer(const TReportLayout& layout, const TReportDataSource& source)
    : m_layout(layout), m_source(source), m_printedAt(TCvClock::Instance().Now())
{
    // Pagination runs once here, so the page count and each page's bands are fixed before any
    // painting.
    Paginate();
}

TReportRenderer::~TReportRenderer() = default;

int TReportRenderer::BandIndex(TReportBandKind kind) const
{
    // The index of the first band of that kind, or -1 when there is none.
    for (int i = 0; i < m_layout.Bands.size(); ++i)
        if (m_layout.Bands.at(i).Kind == kind)
            return i;
    return -1;
}

void TReportRenderer::Paginate()
{
    const QRectF printable = m_layout.PrintableRect();
    const int header = BandIndex(TReportBandKind::PageHeader);
    const int footer = BandIndex(TReportBandKind::PageFooter);
    const int detail = BandIndex(TReportBandKind::Detail);
    const int summary = BandIndex(TReportBandKind::Summary);
    const double headerHeight = header < 0 ? 0 : m_layout.Bands.at(header).Height;
    const double footerHeight = footer < 0 ? 0 : m_layout.Bands.at(footer).Height;
    // Detail and summary bands fill the space between header and footer. Example: a height of
    // 279.4 with margin 10, a header of 20 and a footer of 8 gives content from 30 to 261.4.
    const double contentTop = printable.top() + headerHeight;
    const double contentBottom = printable.bottom() - footerHeight;

    double y = contentTop;
    bool pageHasContent = false;
    auto startPage = [&] {
        Page page;
        if (header >= 0)
            page.append(PlacedBand{header, -1, printable.top(), {}});
        if (footer >= 0)
            page.append(PlacedBand{footer, -1, contentBottom, {}});
        m_pages.append(page);
        y = contentTop;
        pageHasContent = false;
    };
    auto place = [&](int band, int row, const TReportRecord& record) {
        PlacedBand placed{band, row, 0, {}};
        // Growth is measured before the page-break test, because a stretched memo can push the
        // band past the footer. The 0.001 mm slack keeps a band that ends at the footer, up to
        // rounding, on the current page.
        const double height = BandHeight(m_layout.Bands.at(band), record, placed.growth);
        // A band taller than a page still gets a page of its own rather than none.
        if (pageHasContent && y + height > contentBottom + 0.001)
            startPage();
        placed.top = y;
        m_pages.last().append(placed);
        y += height;
        pageHasContent = true;
    };

    startPage();
    if (detail >= 0) {
        const int rows = m_source.RowCount();
        for (int row = 0; row < rows; ++row)
            place(detail, row, TReportSourceRecord(m_source, row));
        // With DetailWithoutRows, an empty source still yields one detail band, read from the
        // empty record.
        if (rows == 0 && m_layout.DetailWithoutRows)
            place(detail, -1, TEmptyRecord());
    }
    if (summary >= 0) {
        // A NewPage summary starts a page only when the current one already has content, so it
        // never leaves a blank page behind it.
        if (m_layout.Bands.at(summary).NewPage && pageHasContent)
            startPage();
        // The summary reads the last row, as the report ends on it.
        const int last = m_source.RowCount() - 1;
        if (last >= 0)
            place(summary, last, TReportSourceRecord(m_source, last));
        else
            place(summary, -1, TEmptyRecord());
    }
}

double TReportRenderer::ShiftOf(const TReportElement& element, const QHash<QString, double>& growth) const
{
    // The growth of the element named by ShiftBelow. It is 0 when that name has not been measured
    // yet or did not grow.
    return element.ShiftBelow.isEmpty() ? 0 : growth.value(element.ShiftBelow);
}

double TReportRenderer::BandHeight(const TReportBand& band, const TReportRecord& record,
                                   QHash<QString, double>& growth) const
{
    // Only visible stretching elements are measured. The band keeps its declared height unless one
    // of them reaches below it, and an element that only shifts moves without lengthening the
    // band.
    double height = band.Height;
    for (const TReportElement& element : band.Elements) {
        if (!element.Visible || !element.Stretch)
            continue;
        // Page 0 is passed because pagination has not assigned a page yet.
        const double measured = TextHeight(element, ElementText(element, record, 0));
        const double grew = std::max(0.0, measured - element.Rect.height());
        // The stored growth includes the element's own shift, so a chain adds up. Example: memo A
        // is 10 mm tall and measures 16, so it records 6. Memo B is shifted below A and does not
        // grow, so it records 0 + 6 = 6, and anything below B also moves 6. An element must come
        // after the one it names, because growth is read in declaration order.
        growth.insert(element.Name, grew + ShiftOf(element, growth));
        height = std::max(height, element.Rect.top() + ShiftOf(element, growth) + element.Rect.height() + grew);
    }
    return height;
}

QFont TReportRenderer::FontFor(const TReportFont& font) const
{
    // Colour is not part of the key because it is applied separately as the pen.
    const QString key = font.Family + QLatin1Char('/') + QString::number(font.Points) + (font.Bold ? u'b' : u'n');
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.cend())
        return it.value();
    QFont qfont(font.Family);
    // Example: 10 pt is 10 x 25.4 / 72 x 100 = 352.8, which rounds to 353 units. Hinting and
    // kerning are turned off, so text is laid out from unhinted outlines.
    qfont.setPixelSize(qRound(font.Points * kMmPerPoint * kUnitsPerMm));
    qfont.setBold(font.Bold);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setKerning(false);
    m_fonts.insert(key, qfont);
    return qfont;
}

double TReportRenderer::TextHeight(const TReportElement& element, const QString& text) const
{
    const QFontMetricsF metrics(FontFor(element.Font));
    const double width = element.Rect.width() * kUnitsPerMm;
    // Without a width or without wrapping, the height is one line, whatever the text.
    if (width <= 0 || !element.WordWrap)
        return metrics.height() / kUnitsPerMm;
    // The box is 1e7 units (100 m) tall, so the wrapped text can take all the height it needs.
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, width, 1e7), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return bounds.height() / kUnitsPerMm;
}

QString TReportRenderer::FormatValue(const QVariant& value, TReportFormat format)
{
    // Null prints blank in every format.
    if (value.isNull())
        return QString();
    switch (format) {
    case TReportFormat::Date: {
        const QDateTime dateTime = TField::ToDateTime(value);
        // A value that is no date prints as its own text rather than blank.
        return dateTime.isValid() ? TCvRegionalSettings::Instance().FormatDate(dateTime.date()) : value.toString();
    }
    case TReportFormat::Money: {
        bool ok = false;
        const double amount = value.toDouble(&ok);
        // The C locale uses a decimal point and no grouping: 1234.5 prints as $1234.50 and -3 as
        // $-3.00.
        return ok ? QLatin1Char('$') + QLocale::c().toString(amount, 'f', 2) : value.toString();
    }
    case TReportFormat::Plain:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // A date-time at midnight prints as the date alone, so date values stored as date-times
        // show no time.
        return dateTime.time() == QTime(0, 0) ? TCvRegionalSettings::Instance().FormatDate(dateTime.date())
                                              : TCvRegionalSettings::Instance().FormatDateTime(dateTime);
    }
    case QMetaType::QDate:
        return TCvRegionalSettings::Instance().FormatDate(value.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
        // Up to 15 significant digits, so 0.1 prints as 0.1. The C locale keeps the decimal point
        // whatever the region.
        return QLocale::c().toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString TReportRenderer::ElementText(const TReportElement& element, const TReportRecord& record, int page) const
{
    switch (element.Kind) {
    case TReportElementKind::Label:
    case TReportElementKind::Memo:
        return element.Text;
    case TReportElementKind::DataText:
    case TReportElementKind::DataMemo:
        // A data element without a field prints blank. With a field the record lacks, record.Value
        // raises.
        return element.Field.isEmpty() ? QString() : FormatValue(record.Value(element.Field), element.Format);
    case TReportElementKind::Calculated:
        return element.Calc ? element.Calc(record) : QString();
    case TReportElementKind::PageDescription:
        // page is zero-based. The page count is already final, since pagination ran in the
        // constructor.
        return QStringLiteral("Page %1 of %2").arg(page + 1).arg(PageCount());
    case TReportElementKind::PrintDateTime:
        return TCvRegionalSettings::Instance().FormatDateTime(m_printedAt);
    default:
        return QString();
    }
}

void TReportRenderer::PaintElement(QPainter& painter, const TReportElement& element, const TReportRecord& record,
                                   const QRectF& rect, int page) const
{
    const QRectF area = units(rect);
    const double penWidth = element.PenWidth * kUnitsPerMm;
    if (isText(element.Kind)) {
        const QString text = ElementText(element, record, page);
        if (text.isEmpty())
            return;
        painter.setFont(FontFor(element.Font));
        painter.setPen(element.Font.Color);
        // Without a width, the text is drawn from a baseline one ascent below the top, so the
        // rectangle's top is the text's top. No alignment applies.
        if (area.width() <= 0) {
            const QFontMetricsF metrics(painter.font());
            painter.drawText(QPointF(area.left(), area.top() + metrics.ascent()), text);
            return;
        }
        // Any vertical alignment is dropped; text always hangs from the top.
        Qt::Alignment alignment = (element.Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        const int flags = int(alignment) | (element.WordWrap ? Qt::TextWordWrap : 0);
        QRectF box = area;
        // An element without a height, or a stretching memo, gets a box tall enough that nothing
        // is cut off below.
        if (box.height() <= 0 || element.Stretch)
            box.setHeight(1e7);
        // Fixed memos keep to their rectangle, as on the card stock, and list columns to theirs.
        if ((element.WordWrap && !element.Stretch && area.height() > 0) || element.Clip) {
            painter.save();
            // A clipped column without a height is cut to one line at its width. Anything else is
            // cut to its rectangle.
            painter.setClipRect(element.Clip && area.height() <= 0 ? QRectF(area.left(), area.top(), area.width(),
                                                                            QFontMetricsF(painter.font()).height())
                                                                   : area);
            painter.drawText(box, flags, text);
            painter.restore();
        } else {
            painter.drawText(box, flags | Qt::TextDontClip, text);
        }
        return;
    }
    switch (element.Kind) {
    case TReportElementKind::Picture:
    case TReportElementKind::DataImage: {
        QImage image = element.Picture;
        if (element.Kind == TReportElementKind::DataImage) {
            if (element.Field.isEmpty())
                return;
            const QVariant blob = record.Value(element.Field);
            if (blob.isNull())
                return;
            image = QImage::fromData(blob.toByteArray());
        }
        // A blob that is no picture prints nothing in its place.
        if (image.isNull())
            return;
        QRectF target = area;
        if (element.Fit == TImageFit::Proportional) {
            // Example: a 400 x 200 picture in a 3000 x 3000 area scales to 3000 x 1500 and sits
            // 750 units below the area's top.
            QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
            target = QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
        }
        // With WhiteShowsThrough, the picture is converted again on every paint.
        painter.drawImage(target, element.WhiteShowsThrough ? withoutWhite(image) : image);
        return;
    }
    case TReportElementKind::Box:
        painter.setPen(QPen(Qt::black, penWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area);
        return;
    case TReportElementKind::Line:
        painter.setPen(QPen(Qt::black, penWidth));
        if (element.VerticalLine)
            painter.drawLine(area.topLeft(), area.bottomLeft());
        else
            painter.drawLine(area.topLeft(), area.topRight());
        return;
    case TReportElementKind::CheckBox: {
        painter.setPen(QPen(Qt::black, penWidth));
        painter.setBrush(Qt::NoBrush);
        const QRectF box =
            area.adjusted(area.width() * 0.15, area.height() * 0.15, -area.width() * 0.15, -area.height() * 0.15);
        painter.drawRect(box);
        if (!element.Field.isEmpty() && record.AsBoolean(element.Field)) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.55);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.78);
            tick.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.22);
            // The tick is drawn with twice the outline's pen width.
            painter.setPen(QPen(Qt::black, penWidth * 2));
            painter.drawPath(tick);
        }
        return;
    }
    default:
        return;
    }
}

void TReportRenderer::PaintBand(QPainter& painter, const PlacedBand& placed, int page) const
{
    const TReportBand& band = m_layout.Bands.at(placed.band);
    const TEmptyRecord empty;
    // Row -1 is clamped to 0 only so the source record can be built. Such bands read the empty
    // record instead.
    const TReportSourceRecord sourceRecord(m_source, std::max(placed.row, 0));
    const TReportRecord& record = placed.row < 0 ? static_cast<const TReportRecord&>(empty) : sourceRecord;
    for (const TReportElement& element : band.Elements) {
        if (!element.Visible)
            continue;
        // The margin is added horizontally here. Vertically, placed.top already includes it
        // through PrintableRect.
        QRectF rect = element.Rect.translated(m_layout.Margin, placed.top + ShiftOf(element, placed.growth));
        if (element.Stretch)
            rect.setHeight(rect.height() + placed.growth.value(element.Name) - ShiftOf(element, placed.growth));
        PaintElement(painter, element, record, rect, page);
    }
}

void TReportRenderer::PaintPage(QPainter& painter, int page) const
{
    const QPaintDevice* device = painter.device();
    painter.save();
    // Scales hundredths of a millimetre to device pixels. At 1200 dpi that is 1200 / 2540 = 0.47
    // pixels per unit, or 47.2 per millimetre.
    painter.scale(device->logicalDpiX() / (25.4 * kUnitsPerMm), device->logicalDpiY() / (25.4 * kUnitsPerMm));
    painter.setRenderHint(QPainter::Antialiasing);
    try {
        for (const PlacedBand& placed : m_pages.at(page))
            PaintBand(painter, placed, page);
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

void TReportRenderer::ApplyPageLayout(QPagedPaintDevice& device, const TReportLayout& layout)
{
    const QSizeF size = layout.PageSize;
    // A page wider than it is tall is passed to QPageSize with its sides swapped and marked
    // Landscape. For example, 279.4 x 215.9 becomes 215.9 x 279.4, landscape.
    const bool landscape = size.width() > size.height();
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Millimeter, QString(),
                             QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void TReportRenderer::PaintAll(QPagedPaintDevice& device) const
{
    QPainter painter;
    // A device the painter cannot begin on raises an error rather than producing nothing.
    if (!painter.begin(&device))
        throw EReportError(QStringLiteral("The report could not be started on its output."));
    for (int page = 0; page < PageCount(); ++page) {
        // A new page is started before each page after the first, because beginning the painter
        // opens the first one.
        if (page > 0)
            device.newPage();
        PaintPage(painter, page);
    }
    painter.end();
}

bool WriteReportPdf(const TReportLayout& layout, const TReportDataSource& source, const QString& path, QString* error)
{
    try {
        // The renderer is built before the writer, so pagination errors are raised before the
        // writer is created.
        const TReportRenderer renderer(layout, source);
        QPdfWriter writer(path);
        // PaintPage scales to whatever resolution the device reports, so this setting only fixes
        // the PDF's resolution.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Permits & Registration"));
        writer.setTitle(layout.Name);
        TReportRenderer::ApplyPageLayout(writer, layout);
        renderer.PaintAll(writer);
        return true;
    } catch (const Exception& e) {
        // A half-written file would pass for the report.
        QFile::remove(path);
        // error is optional; when given, it receives the exception's message.
        if (error)
            *error = e.Message();
        return false;
    }
}
