#pragma once

#include <functional>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class TReportRecord;

// A report layout as data: a page, bands, and the elements of each band with their positions in
// millimetres from the band's top-left corner. Layouts are declared as tables and filled in by
// their hooks (texts, pictures, visibility) before they are rendered; the renderer never needs to
// know which report it draws.

enum class TReportElementKind
{
    Label,           // fixed Text
    DataText,        // the value of Field in the current row, through Format
    Calculated,      // Calc(row)
    Memo,            // Text wrapped in its rectangle; grows downwards when Stretch is set
    DataMemo,        // the value of Field, wrapped like a memo
    Picture,         // Picture
    DataImage,       // the image blob in Field
    Box,             // a rectangle outline
    Line,            // a line along the top edge of Rect, or its left edge when VerticalLine
    CheckBox,        // a box, ticked when the Boolean Field is true
    PageDescription, // "Page n of m"
    PrintDateTime    // the date and time of printing
};

enum class TReportFormat
{
    Plain,
    Date, // the workstation's short date; a time of day is dropped
    Money // two decimals with a dollar sign
};

enum class TImageFit
{
    Stretch,     // fills the rectangle
    Proportional // as large as fits, centred, keeping its proportions
};

struct TReportFont
{
    QString Family = QStringLiteral("Arial");
    double Points = 10;
    bool Bold = false;
    QColor Color = Qt::black;
};

struct TReportElement
{
    TReportElementKind Kind = TReportElementKind::Label;
    QString Name;
    // Left, top, width and height in millimetres. A text without a width is as wide as its text,
    // starting at Left; alignment needs a width.
    QRectF Rect;
    TReportFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString Text;
    QString Field;
    TReportFormat Format = TReportFormat::Plain;
    std::function<QString(const TReportRecord&)> Calc;
    QImage Picture;
    TImageFit Fit = TImageFit::Stretch;
    // A picture on white paper, such as a signature: its white is left out, so a text the picture
    // overlaps stays readable beneath it.
    bool WhiteShowsThrough = false;
    bool Visible = true;
    bool WordWrap = false;
    // A text kept inside its width (a list column) rather than running into its neighbour.
    bool Clip = false;
    // A memo that grows with its text; the band grows with it.
    bool Stretch = false;
    // Moves down by as much as the named element grew.
    QString ShiftBelow;
    bool VerticalLine = false;
    double PenWidth = 0.25; // millimetres
};

enum class TReportBandKind
{
    PageHeader, // top of every page
    Detail,     // once per row
    Summary,    // once, after the last row
    PageFooter  // bottom of every page
};

struct TReportBand
{
    TReportBandKind Kind = TReportBandKind::Detail;
    double Height = 0; // millimetres
    // The summary starts a page of its own (the back of a two-sided card).
    bool NewPage = false;
    QList<TReportElement> Elements;
};

enum class TReportDuplex
{
    None,
    ShortSide // horizontal duplex: the back turns over the short edge
};

struct TReportLayout
{
    QString Name;
    QSizeF PageSize;   // width x height in millimetres, as the page is read
    double Margin = 0; // the same on every side, millimetres
    TReportDuplex Duplex = TReportDuplex::None;
    // Without rows, a card still prints its detail band once, with its fixed texts only; a list
    // prints its headings over no lines.
    bool DetailWithoutRows = false;
    QList<TReportBand> Bands;

    TReportBand* Band(TReportBandKind kind);
    const TReportBand* Band(TReportBandKind kind) const;
    // The element of that name in any band; raises EReportError when there is none, so that a
    // hook naming an element the layout lacks fails at once.
    TReportElement& Element(const QString& name);
    const TReportElement* FindElement(const QString& name) const;
    QRectF PrintableRect() const;
};

// Shorthands for declaring layouts as tables.
namespace ReportDecl {
TReportFont Font(double points, bool bold = false, const QColor& color = Qt::black);
TReportElement Label(const QString& text, double left, double top, const TReportFont& font,
                     const QString& name = QString());
TReportElement Field(const QString& field, double left, double top, const TReportFont& font,
                     TReportFormat format = TReportFormat::Plain);
// A text centred (or right-aligned) in the given width.
TReportElement Aligned(TReportElement element, double width, Qt::Alignment alignment);
TReportElement Named(TReportElement element, const QString& name);
TReportElement Hidden(TReportElement element);
TReportElement Memo(const QString& name, double left, double top, double width, double height, const TReportFont& font);
TReportElement Image(const QString& field, const QString& name, double left, double top, double width, double height);
TReportElement Picture(const QString& name, double left, double top, double width, double height);
TReportElement Box(const QString& name, double left, double top, double width, double height);
TReportElement HLine(double left, double top, double width, double height);
TReportElement VLine(double left, double top, double width, double height);
TReportElement CheckBox(const QString& field, const QString& name, double left, double top, double size);
// The page description ("Page n of m") or the date and time of printing.
TReportElement SystemText(TReportElementKind kind, double left, double top, const TReportFont& font);
TReportElement Calculated(const QString& name, double left, double top, const TReportFont& font,
                          std::function<QString(const TReportRecord&)> calc);
} // namespace ReportDecl
