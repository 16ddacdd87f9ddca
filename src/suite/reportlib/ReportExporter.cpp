/*
 * Turns a loaded report and its fetched rows into an export file in one of the formats
 * TReportExporter accepts. Export first refuses unsupported type numbers through CheckSupported,
 * then hands PDF to WriteReportPdf and builds every text format in memory. headings() and cells()
 * walk the same Columns() list, so each row has one field per heading, and the separated, HTML and
 * column-text builders differ only in how they quote and join those fields. Text formats reach
 * disk through writeText's QSaveFile, and PDF through a ".part" file that is renamed into place.
 */
#include "ReportExporter.h"

#include "CvCsvText.h"
#include "ReportFile.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {
// Export-type names indexed by the type's number; FormatName and CheckSupported use its size as
// the bound of valid numbers.
const char* const kNames[] = {
    "AdobeAcrobatPDF", "CrystalReportRPT", "HTML32",   "HTML40",          "MSExcel",          "MSWord",     "ODBCTable",
    "Records",         "ReportDefinition", "RichText", "SeparatedValues", "TabSeparatedText", "TextFormat", "XML1"};

// Every export is a file a spreadsheet may open: values written as text that it would run as
// formulas are kept as text, as the file quotes a value.
QStringList cells(const TReportFile& report, const TReportDataSource& rows, int row, TCvCsvText::TQuotes quotes)
{
    QStringList result;
    // One field per column of Columns(), in its order: a calculated column takes its text from
    // Calc over the current row, a field column its formatted value, and a column whose field the
    // rows lack stays empty rather than failing.
    for (const TReportElement& column : report.Columns()) {
        if (column.Kind == TReportElementKind::Calculated) {
            result.append(TCvCsvText::Neutralised(column.Calc(TReportSourceRecord(rows, row)), quotes));
            continue;
        }
        if (!rows.HasField(column.Field)) {
            result.append(QString());
            continue;
        }
        const QVariant value = rows.Value(row, column.Field);
        result.append(TCvCsvText::Neutralised(value, TReportRenderer::FormatValue(value, column.Format), quotes));
    }
    return result;
}

// Headings match cells() column for column: a calculated column is headed by its name, a field
// column by its field name.
QStringList headings(const TReportFile& report)
{
    QStringList result;
    for (const TReportElement& column : report.Columns())
        result.append(column.Kind == TReportElementKind::Calculated ? column.Name : column.Field);
    return result;
}

// Quotes a field only when it holds the separator, a double quote, CR or LF, and doubles inner
// quotes: with a comma, 1,5 becomes "1,5" and say "x" becomes "say ""x""", while plain text stays
// bare.
QString csvField(QString text, QChar separator)
{
    if (text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

// Where values go bare, a tab or a line break inside one would start a cell or row that the value
// chose.
QString bareField(QString text)
{
    // Each tab, CR or LF becomes a single space, so the length of the text is kept.
    for (QChar& character : text)
        if (character == u'\t' || character == u'\r' || character == u'\n')
            character = u' ';
    return text;
}

QString separated(const TReportFile& report, const TReportDataSource& rows, QChar separator)
{
    QString out;
    // Writes one record: tab-separated fields go through bareField and others through csvField,
    // and every record ends in CRLF, the heading line included.
    auto line = [&](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted.append(separator == u'\t' ? bareField(field) : csvField(field, separator));
        out += quoted.join(separator) + QStringLiteral("\r\n");
    };
    // The heading line is always written, so an export of no rows still holds one line.
    line(headings(report));
    // Tab-separated values go bare.
    const TCvCsvText::TQuotes quotes = separator == u'\t' ? TCvCsvText::TQuotes::cqBare : TCvCsvText::TQuotes::cqQuoted;
    for (int row = 0; row < rows.RowCount(); ++row)
        line(cells(report, rows, row, quotes));
    return out;
}

QString html(const TReportFile& report, const TReportDataSource& rows, bool html40)
{
    // Only the doctype line differs between 3.2 and 4.0; both declare UTF-8, which matches the
    // bytes writeText writes.
    QString out = html40 ? QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head>"
                                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")
                         : QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html><head>"
                                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    out += QStringLiteral("<title>") + report.Title.toHtmlEscaped() + QStringLiteral("</title></head><body>\n<h1>") +
           report.Title.toHtmlEscaped() + QStringLiteral("</h1>\n<table border=\"1\">\n<tr>");
    for (const QString& heading : headings(report))
        out += QStringLiteral("<th>") + heading.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (int row = 0; row < rows.RowCount(); ++row) {
        out += QStringLiteral("<tr>");
        // Cells are neutralised in cqHtml mode and then HTML-escaped here, as are the title and
        // headings, so markup characters in values show as text.
        for (const QString& cell : cells(report, rows, row, TCvCsvText::TQuotes::cqHtml))
            out += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table>\n</body></html>\n");
}

QString text(const TReportFile& report, const TReportDataSource& rows)
{
    // The heading line comes first and every row has as many cells, since both walk Columns(); the
    // widths list is sized from the headings.
    QList<QStringList> lines{headings(report)};
    for (int row = 0; row < rows.RowCount(); ++row) {
        QStringList line = cells(report, rows, row, TCvCsvText::TQuotes::cqBare);
        for (QString& cell : line)
            cell = bareField(cell);
        lines.append(line);
    }
    // Each column's width is the longest text in it, heading included.
    QList<qsizetype> widths(lines.first().size(), 0);
    for (const QStringList& line : lines)
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[i] = qMax(widths[i], line.at(i).size());
    QString out = report.Title + QStringLiteral("\r\n\r\n");
    for (const QStringList& line : lines) {
        QString joined;
        // Each cell is padded to its width plus two and the line is trimmed afterwards: with
        // headings Name and City and a row Beatrice, Oslo, the first column is 8 wide and padded
        // to 10, and the padding after the last cell is dropped. The trim also strips leading
        // spaces from the first cell.
        for (qsizetype i = 0; i < line.size(); ++i)
            joined += line.at(i).leftJustified(widths[i] + 2);
        out += joined.trimmed() + QStringLiteral("\r\n");
    }
    return out;
}

// QSaveFile writes to a temporary file and commit() moves it over fileName, so the old file stays
// until all the contents are in. A failure to open or commit raises EReportExportError with Qt's
// error text.
void writeText(const QString& fileName, const QString& contents)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportExportError(QStringLiteral("%1 cannot be written: %2").arg(fileName, file.errorString()));
    file.write(contents.toUtf8());
    if (!file.commit())
        throw EReportExportError(QStringLiteral("%1 cannot be written: %2").arg(fileName, file.errorString()));
}
} // namespace

// Six types are accepted: PDF, both HTML versions, separated values, tab-separated text and text;
// Export has a branch for each.
bool TReportExporter::Supported(TCvCrExportType type)
{
    switch (type) {
    case TCvCrExportType::AdobeAcrobatPDF:
    case TCvCrExportType::HTML32:
    case TCvCrExportType::HTML40:
    case TCvCrExportType::SeparatedValues:
    case TCvCrExportType::TabSeparatedText:
    case TCvCrExportType::TextFormat:
        return true;
    default:
        return false;
    }
}

QString TReportExporter::FormatName(int type)
{
    // Outside the table the number itself is the name: 99 gives "99".
    return type >= 0 && type < int(std::size(kNames)) ? QLatin1String(kNames[type]) : QString::number(type);
}

QList<QPair<QString, TCvCrExportType>> TReportExporter::Filters()
{
    // HTML is offered only as 4.0; HTML 3.2 is still exported when it is asked for by number.
    return {{QStringLiteral("PDF (*.pdf)"), TCvCrExportType::AdobeAcrobatPDF},
            {QStringLiteral("HTML (*.html)"), TCvCrExportType::HTML40},
            {QStringLiteral("Comma-separated values (*.csv)"), TCvCrExportType::SeparatedValues},
            {QStringLiteral("Tab-separated text (*.tsv)"), TCvCrExportType::TabSeparatedText},
            {QStringLiteral("Text (*.txt)"), TCvCrExportType::TextFormat}};
}

void TReportExporter::CheckSupported(int type)
{
    // The range test comes first, so a number outside kNames is refused before it is cast to
    // TCvCrExportType; the message names it through FormatName.
    if (type < 0 || type >= int(std::size(kNames)) || !Supported(static_cast<TCvCrExportType>(type)))
        throw EReportExportError(
            QStringLiteral("The export format %1 is not available here. Reports export as PDF, HTML, "
                           "separated values, tab-separated text or text.")
                .arg(FormatName(type)));
}

void TReportExporter::Export(const TReportFile& report, const TReportDataSource& rows, const QString& fileName,
                             int type)
{
    // From here type is one of the six supported values, so the default branch only ever receives
    // TextFormat.
    CheckSupported(type);
    switch (static_cast<TCvCrExportType>(type)) {
    case TCvCrExportType::AdobeAcrobatPDF: {
        // Written beside the target first, so a failure never leaves half a report in its place.
        const QString partial = fileName + QStringLiteral(".part");
        QString error;
        if (!WriteReportPdf(report.Layout, rows, partial, &error))
            throw EReportExportError(QStringLiteral("%1 cannot be written: %2").arg(fileName, error));
        // QFile::rename does not replace an existing file, so the old target is removed first; if
        // the rename then fails, the partial file is removed too and neither file remains.
        QFile::remove(fileName);
        if (!QFile::rename(partial, fileName)) {
            QFile::remove(partial);
            throw EReportExportError(QStringLiteral("%1 cannot be written.").arg(fileName));
        }
        return;
    }
    case TCvCrExportType::HTML32:
    case TCvCrExportType::HTML40:
        writeText(fileName, html(report, rows, type == int(TCvCrExportType::HTML40)));
        return;
    case TCvCrExportType::SeparatedValues:
        writeText(fileName, separated(report, rows, QLatin1Char(',')));
        return;
    case TCvCrExportType::TabSeparatedText:
        writeText(fileName, separated(report, rows, QLatin1Char('\t')));
        return;
    default:
        writeText(fileName, text(report, rows));
        return;
    }
}
