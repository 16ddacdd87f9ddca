#pragma once

#include "ReportLayout.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>

class QPagedPaintDevice;
class QPainter;
class TReportDataSource;
class TReportRecord;

// Draws a layout over the rows of a data source, one routine for every device: the preview, a
// printer and a PDF file take the same pages. Pagination runs first over all rows, so that the
// page count ("Page n of m") is known before the first page is drawn.
//
// Coordinates are hundredths of a millimetre from the paper's top-left corner; the painter is
// scaled to them from the device's resolution, and fonts are sized in the same units, so text
// measures the same on every device.
class TReportRenderer
{
public:
    TReportRenderer(const TReportLayout& layout, const TReportDataSource& source);
    ~TReportRenderer();

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Draws one page (0-based) on a painter whose device shows the whole paper.
    void PaintPage(QPainter& painter, int page) const;
    // Sets the device's paper to the layout's page, without margins of its own.
    static void ApplyPageLayout(QPagedPaintDevice& device, const TReportLayout& layout);
    // Draws every page on the device, which must already carry the layout's paper.
    void PaintAll(QPagedPaintDevice& device) const;
    // The date and time printed on the pages ("Printed On:"), taken when the renderer was made.
    QDateTime PrintedAt() const { return m_printedAt; }

    // The text an element shows for a row; public for the hooks' tests.
    static QString FormatValue(const QVariant& value, TReportFormat format);

private:
    struct PlacedBand
    {
        int band = 0;
        int row = -1;                  // -1: no row (headers, footers, summary, an empty report's detail)
        double top = 0;                // millimetres from the paper's top
        QHash<QString, double> growth; // millimetres each stretching element grew
    };
    using Page = QList<PlacedBand>;

    void Paginate();
    double BandHeight(const TReportBand& band, const TReportRecord& record, QHash<QString, double>& growth) const;
    void PaintBand(QPainter& painter, const PlacedBand& placed, int page) const;
    void PaintElement(QPainter& painter, const TReportElement& element, const TReportRecord& record, const QRectF& rect,
                      int page) const;
    QString ElementText(const TReportElement& element, const TReportRecord& record, int page) const;
    QFont FontFor(const TReportFont& font) const;
    double TextHeight(const TReportElement& element, const QString& text) const;
    double ShiftOf(const TReportElement& element, const QHash<QString, double>& growth) const;
    int BandIndex(TReportBandKind kind) const;

    const TReportLayout& m_layout;
    const TReportDataSource& m_source;
    QDateTime m_printedAt;
    QList<Page> m_pages;
    mutable QHash<QString, QFont> m_fonts;
};

// Renders the layout to a PDF file; false with the reason in error when the file cannot be written
// or the report cannot be drawn.
bool WriteReportPdf(const TReportLayout& layout, const TReportDataSource& source, const QString& path,
                    QString* error = nullptr);
