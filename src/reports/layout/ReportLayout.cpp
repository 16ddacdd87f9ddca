/*
 * Looks up bands and elements of a layout and builds elements for layouts declared as tables.
 * Lookups scan the bands in declaration order and take the first match, so a second band of the
 * same kind or a second element of the same name is never found. The ReportDecl builders return a
 * new element by value, setting only the members their kind uses. The wrapping builders (Aligned,
 * Named, Hidden) take an element by value and return the changed copy, so they nest around a
 * builder call.
 */
#include "ReportLayout.h"

#include "ReportRecord.h"

// The first band of that kind, or null when the layout declares none.
TReportBand* TReportLayout::Band(TReportBandKind kind)
{
    for (TReportBand& band : Bands)
        if (band.Kind == kind)
            return &band;
    return nullptr;
}

const TReportBand* TReportLayout::Band(TReportBandKind kind) const
{
    for (const TReportBand& band : Bands)
        if (band.Kind == kind)
            return &band;
    return nullptr;
}

TReportElement& TReportLayout::Element(const QString& name)
{
    for (TReportBand& band : Bands)
        for (TReportElement& element : band.Elements)
            if (element.Name == name)
                return element;
    // Reached only when no band holds the name. The message names both the report and the element,
    // so a failing hook shows which layout it expected.
    throw EReportError(QStringLiteral("Report %1 has no element %2").arg(Name, name));
}

// The same search as Element, but it returns null instead of raising, for callers that treat the
// element as optional.
const TReportElement* TReportLayout::FindElement(const QString& name) const
{
    for (const TReportBand& band : Bands)
        for (const TReportElement& element : band.Elements)
            if (element.Name == name)
                return &element;
    return nullptr;
}

QRectF TReportLayout::PrintableRect() const
{
    // Example: a 215.9 x 279.4 page with a 10 mm margin gives the rectangle (10, 10, 195.9,
    // 259.4).
    return QRectF(Margin, Margin, PageSize.width() - 2 * Margin, PageSize.height() - 2 * Margin);
}

namespace ReportDecl {
TReportFont Font(double points, bool bold, const QColor& color)
{
    TReportFont font;
    font.Points = points;
    font.Bold = bold;
    font.Color = color;
    return font;
}

TReportElement Label(const QString& text, double left, double top, const TReportFont& font, const QString& name)
{
    TReportElement element;
    element.Kind = TReportElementKind::Label;
    element.Name = name;
    element.Text = text;
    // Zero width and height: the renderer draws the label as wide as its text from Left. It cannot
    // be aligned until Aligned gives it a width.
    element.Rect = QRectF(left, top, 0, 0);
    element.Font = font;
    return element;
}

TReportElement Field(const QString& field, double left, double top, const TReportFont& font, TReportFormat format)
{
    TReportElement element;
    element.Kind = TReportElementKind::DataText;
    // The field name doubles as the element name, so Element(field) finds it unless Named renames
    // it.
    element.Name = field;
    element.Field = field;
    element.Rect = QRectF(left, top, 0, 0);
    element.Font = font;
    element.Format = format;
    return element;
}

TReportElement Aligned(TReportElement element, double width, Qt::Alignment alignment)
{
    // Only the width changes; left and top stay, so the text aligns within left to left + width.
    element.Rect.setWidth(width);
    element.Alignment = alignment;
    return element;
}

TReportElement Named(TReportElement element, const QString& name)
{
    element.Name = name;
    return element;
}

TReportElement Hidden(TReportElement element)
{
    element.Visible = false;
    return element;
}

TReportElement Memo(const QString& name, double left, double top, double width, double height, const TReportFont& font)
{
    TReportElement element;
    element.Kind = TReportElementKind::Memo;
    element.Name = name;
    element.Rect = QRectF(left, top, width, height);
    element.Font = font;
    // A memo always wraps. Stretch stays off, so the renderer clips the text to this rectangle
    // unless the caller turns Stretch on.
    element.WordWrap = true;
    return element;
}

TReportElement Image(const QString& field, const QString& name, double left, double top, double width, double height)
{
    TReportElement element;
    element.Kind = TReportElementKind::DataImage;
    element.Name = name;
    element.Field = field;
    element.Rect = QRectF(left, top, width, height);
    return element;
}

TReportElement Picture(const QString& name, double left, double top, double width, double height)
{
    TReportElement element;
    element.Kind = TReportElementKind::Picture;
    element.Name = name;
    // Picture stays empty here. A hook has to set it before rendering, because a null picture
    // prints nothing.
    element.Rect = QRectF(left, top, width, height);
    return element;
}

TReportElement Box(const QString& name, double left, double top, double width, double height)
{
    TReportElement element;
    element.Kind = TReportElementKind::Box;
    element.Name = name;
    element.Rect = QRectF(left, top, width, height);
    return element;
}

TReportElement HLine(double left, double top, double width, double height)
{
    TReportElement element;
    element.Kind = TReportElementKind::Line;
    // A line gets no name, so Element cannot find it. The renderer draws it along the top edge of
    // Rect.
    element.Rect = QRectF(left, top, width, height);
    return element;
}

TReportElement VLine(double left, double top, double width, double height)
{
    TReportElement element = HLine(left, top, width, height);
    // The renderer then draws the left edge of the same rectangle instead of the top.
    element.VerticalLine = true;
    return element;
}

TReportElement CheckBox(const QString& field, const QString& name, double left, double top, double size)
{
    TReportElement element;
    element.Kind = TReportElementKind::CheckBox;
    element.Name = name;
    element.Field = field;
    // Square: size serves as both width and height. The renderer insets the drawn box by 15% on
    // each side.
    element.Rect = QRectF(left, top, size, size);
    return element;
}

TReportElement SystemText(TReportElementKind kind, double left, double top, const TReportFont& font)
{
    TReportElement element;
    element.Kind = kind;
    // No name and no field: the renderer takes the text from Kind alone.
    element.Rect = QRectF(left, top, 0, 0);
    element.Font = font;
    return element;
}

TReportElement Calculated(const QString& name, double left, double top, const TReportFont& font,
                          std::function<QString(const TReportRecord&)> calc)
{
    TReportElement element;
    element.Kind = TReportElementKind::Calculated;
    element.Name = name;
    element.Rect = QRectF(left, top, 0, 0);
    element.Font = font;
    // Calc is called with each row's record when the element is drawn or measured. An empty
    // function prints nothing.
    element.Calc = std::move(calc);
    return element;
}
} // namespace ReportDecl
