/*
 * Reads a report file's JSON into a TReportFile and rejects any file that could not be run or laid
 * out. Load adds the existence and read checks and hands the bytes to Parse. Parse checks the
 * format tag, database and SQL, fills in the page, and builds each band through bandKind and each
 * element through element(). Every rejection goes through fail(), which throws EReportFileError
 * naming the file and the cause, so a report that Parse returns always has a detail band;
 * Columns() relies on that when it picks the detail band's data elements for the text exports.
 */
#include "ReportFile.h"

#include "PermitCardTexts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// Marked noreturn so that callers such as bandKind can end on it without a return value.
[[noreturn]] void fail(const QString& fileName, const QString& cause)
{
    throw EReportFileError(QStringLiteral("The report file %1 cannot be used: %2").arg(fileName, cause));
}

const QList<QPair<QString, TReportElementKind>>& elementKinds()
{
    // Built once on first use; element() searches it linearly by the JSON kind name, and a name
    // not in it rejects the file.
    static const QList<QPair<QString, TReportElementKind>> kinds{
        {QStringLiteral("Label"), TReportElementKind::Label},
        {QStringLiteral("DataText"), TReportElementKind::DataText},
        {QStringLiteral("Calculated"), TReportElementKind::Calculated},
        {QStringLiteral("Memo"), TReportElementKind::Memo},
        {QStringLiteral("DataMemo"), TReportElementKind::DataMemo},
        {QStringLiteral("DataImage"), TReportElementKind::DataImage},
        {QStringLiteral("Box"), TReportElementKind::Box},
        {QStringLiteral("Line"), TReportElementKind::Line},
        {QStringLiteral("CheckBox"), TReportElementKind::CheckBox},
        {QStringLiteral("PageDescription"), TReportElementKind::PageDescription},
        {QStringLiteral("PrintDateTime"), TReportElementKind::PrintDateTime}};
    return kinds;
}

TReportBandKind bandKind(const QString& name, const QString& fileName)
{
    if (name == QLatin1String("PageHeader"))
        return TReportBandKind::PageHeader;
    if (name == QLatin1String("Detail"))
        return TReportBandKind::Detail;
    if (name == QLatin1String("Summary"))
        return TReportBandKind::Summary;
    if (name == QLatin1String("PageFooter"))
        return TReportBandKind::PageFooter;
    // Any other band name, an empty or missing one included, rejects the file.
    fail(fileName, QStringLiteral("unknown band kind \"%1\"").arg(name));
}

TReportElement element(const QJsonObject& json, const QString& title, const QString& fileName)
{
    TReportElement result;
    const QString kind = json.value(QStringLiteral("kind")).toString();
    const auto found = std::find_if(elementKinds().begin(), elementKinds().end(),
                                    [&kind](const auto& pair) { return pair.first == kind; });
    if (found == elementKinds().end())
        fail(fileName, QStringLiteral("unknown element kind \"%1\"").arg(kind));
    result.Kind = found->second;
    result.Name = json.value(QStringLiteral("name")).toString();
    result.Rect =
        QRectF(json.value(QStringLiteral("left")).toDouble(), json.value(QStringLiteral("top")).toDouble(),
               json.value(QStringLiteral("width")).toDouble(), json.value(QStringLiteral("height")).toDouble());
    result.Text = json.value(QStringLiteral("text")).toString();
    // Every "{title}" in an element's text is replaced by the report title at load time, so the
    // layout holds the final text.
    result.Text.replace(QStringLiteral("{title}"), title);
    result.Field = json.value(QStringLiteral("field")).toString();
    // Elements that print a row's value must name their field; the other kinds may leave it empty.
    const bool needsField = result.Kind == TReportElementKind::DataText ||
                            result.Kind == TReportElementKind::DataMemo ||
                            result.Kind == TReportElementKind::DataImage || result.Kind == TReportElementKind::CheckBox;
    if (needsField && result.Field.isEmpty())
        fail(fileName, QStringLiteral("a %1 element names no field").arg(kind));
    if (result.Kind == TReportElementKind::Calculated) {
        const QString rule = json.value(QStringLiteral("calc")).toString();
        // The calc name must be one that PermitCardTexts::NamedText knows; an empty result rejects
        // the file, so Calc can be called later without a check.
        result.Calc = PermitCardTexts::NamedText(rule);
        if (!result.Calc)
            fail(fileName, QStringLiteral("unknown computed text \"%1\"").arg(rule));
    }
    // A missing format reads as Plain, which leaves Format as constructed; any name but Plain,
    // Date or Money rejects the file.
    const QString format = json.value(QStringLiteral("format")).toString(QStringLiteral("Plain"));
    if (format == QLatin1String("Date"))
        result.Format = TReportFormat::Date;
    else if (format == QLatin1String("Money"))
        result.Format = TReportFormat::Money;
    else if (format != QLatin1String("Plain"))
        fail(fileName, QStringLiteral("unknown format \"%1\"").arg(format));
    const QString align = json.value(QStringLiteral("align")).toString(QStringLiteral("left"));
    // Unlike format, an unknown align value is not an error: anything but center or right, a
    // missing value included, aligns left.
    result.Alignment = align == QLatin1String("center")  ? Qt::Alignment(Qt::AlignHCenter)
                       : align == QLatin1String("right") ? Qt::Alignment(Qt::AlignRight)
                                                         : Qt::Alignment(Qt::AlignLeft);
    // points defaults to 10 when it is absent or not a number; bold, clip and wrap default to
    // false.
    result.Font.Points = json.value(QStringLiteral("points")).toDouble(10);
    result.Font.Bold = json.value(QStringLiteral("bold")).toBool();
    result.Clip = json.value(QStringLiteral("clip")).toBool();
    result.WordWrap = json.value(QStringLiteral("wrap")).toBool();
    // Every element gets proportional image fit; the file has no key for it.
    result.Fit = TImageFit::Proportional;
    return result;
}
} // namespace

TReportFile TReportFile::Load(const QString& fileName)
{
    QFile file(fileName);
    // Existence is tested apart from opening so that a missing file gets its own message.
    if (!file.exists())
        throw EReportFileError(QStringLiteral("The report file %1 does not exist.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EReportFileError(
            QStringLiteral("The report file %1 cannot be read: %2").arg(fileName, file.errorString()));
    return Parse(file.readAll(), fileName);
}

TReportFile TReportFile::Parse(const QByteArray& text, const QString& fileName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (document.isNull())
        fail(fileName,
             QStringLiteral("it is not a report file (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    // A document whose root is an array gives an empty object here and so fails the format check
    // below.
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName())
        fail(fileName, QStringLiteral("it is not a report file of the format \"%1\"").arg(FormatName()));
    TReportFile report;
    report.FileName = fileName;
    report.Title = root.value(QStringLiteral("title")).toString();
    report.Database = root.value(QStringLiteral("database")).toString();
    report.Sql = root.value(QStringLiteral("sql")).toString();
    if (report.Database.isEmpty())
        fail(fileName, QStringLiteral("it names no database"));
    // SQL made only of whitespace counts as none.
    if (report.Sql.trimmed().isEmpty())
        fail(fileName, QStringLiteral("it holds no SQL"));
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    report.Layout.Name = report.Title;
    report.Layout.PageSize = QSizeF(page.value(QStringLiteral("width")).toDouble(215.9),
                                    page.value(QStringLiteral("height")).toDouble(279.4));
    report.Layout.Margin = page.value(QStringLiteral("margin")).toDouble(12.7);
    const QJsonArray bands = root.value(QStringLiteral("bands")).toArray();
    // Bands are appended in file order; a band without elements is kept, and a missing height
    // reads as 0.
    for (const QJsonValue& bandValue : bands) {
        const QJsonObject json = bandValue.toObject();
        TReportBand band;
        band.Kind = bandKind(json.value(QStringLiteral("kind")).toString(), fileName);
        band.Height = json.value(QStringLiteral("height")).toDouble();
        for (const QJsonValue& elementValue : json.value(QStringLiteral("elements")).toArray())
            band.Elements.append(element(elementValue.toObject(), report.Title, fileName));
        report.Layout.Bands.append(band);
    }
    // A report without a detail band is rejected here, which is what lets Columns() dereference
    // that band unchecked.
    if (!report.Layout.Band(TReportBandKind::Detail))
        fail(fileName, QStringLiteral("it has no detail band"));
    return report;
}

QList<TReportElement> TReportFile::Columns() const
{
    QList<TReportElement> columns;
    // DataImage elements are left out of the columns, as are labels and drawings.
    for (const TReportElement& element : Layout.Band(TReportBandKind::Detail)->Elements)
        if (element.Kind == TReportElementKind::DataText || element.Kind == TReportElementKind::Calculated ||
            element.Kind == TReportElementKind::DataMemo || element.Kind == TReportElementKind::CheckBox)
            columns.append(element);
    // Orders by top, then by left, and the stable sort keeps file order for elements at the same
    // spot: elements at (top 5, left 40), (top 5, left 10) and (top 2, left 80) come out as the
    // third, the second, then the first.
    std::stable_sort(columns.begin(), columns.end(), [](const TReportElement& a, const TReportElement& b) {
        return a.Rect.top() != b.Rect.top() ? a.Rect.top() < b.Rect.top() : a.Rect.left() < b.Rect.left();
    });
    return columns;
}
