/*
 * Turns query rows into CSV text and writes it through a QSaveFile. Export counts the rows and
 * writes the title line into a byte buffer, then lets the query read forward. findFields maps each
 * column to a field index, and writeRow formats one row, flushes the buffer to the file at each
 * megabyte and reports progress. Only a complete, uncancelled export with at least one row is
 * committed; every other ending discards the temporary file.
 */
#include "CvCsvExport.h"

#include "CvCsvText.h"
#include "CvMSAccess.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {
constexpr int kProgressStep = 500;
constexpr qsizetype kFlushSize = 1 << 20;

// Date-times stored as ISO text (SQLite) are dates as much as those the driver returns typed; a
// text that only begins like one ("2026-01-05 paid cash") stays the text it is.
bool isIsoDateTime(const QString& text)
{
    static const QRegularExpression kIsoDateTime(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,9})?)?"
                       "(Z|[+-][0-9]{2}(:?[0-9]{2})?)?)?")));
    // The length and dash checks turn most texts away before the regular expression runs. The
    // anchored pattern then requires the whole text to be a date, optionally followed by a time
    // and a zone.
    return text.size() >= 10 && text[4] == u'-' && kIsoDateTime.match(text).hasMatch();
}

QString formatDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QString date = dateTime.toString(QStringLiteral("M/d/yyyy"));
    // A midnight time is left out; a time of 14:05:09 adds " 2:05:09 PM".
    return dateTime.time() == QTime(0, 0) ? date : date + dateTime.toString(QStringLiteral(" h:mm:ss AP"));
}

void appendQuoted(QString& out, const QString& text)
{
    out += u'"';
    if (text.contains(u'"')) {
        QString doubled = text;
        // Example: He said "hi" is written as "He said ""hi""".
        doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out += doubled;
    } else {
        out += text;
    }
    out += u'"';
}

void appendNumber(QString& out, const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Zero is written blank; other doubles use the shortest digits in fixed notation, so 0.1
        // stays 0.1.
        if (number != 0)
            out += QString::number(number, 'f', QLocale::FloatingPointShortest);
        return;
    }
    const QString number = value.toString();
    // Other numbers are compared as text, so only an exact "0" is left blank.
    if (number != QLatin1String("0"))
        out += number;
}

void appendValue(QString& out, const QVariant& value)
{
    switch (TCvCsvText::KindOf(value)) {
    case TCvCsvText::TKind::ckNull:
        return;
    case TCvCsvText::TKind::ckNumber:
        appendNumber(out, value);
        return;
    case TCvCsvText::TKind::ckDate:
        if (value.typeId() == QMetaType::QDate)
            out += value.toDate().toString(QStringLiteral("M/d/yyyy"));
        else
            out += formatDateTime(value.toDateTime());
        return;
    case TCvCsvText::TKind::ckBoolean:
        out += value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return;
    case TCvCsvText::TKind::ckText: {
        const QString text = value.toString();
        if (value.typeId() == QMetaType::QString && isIsoDateTime(text)) {
            const QDateTime dateTime = TField::ToDateTime(value);
            // A text that passes the pattern but does not convert falls through and is quoted as
            // text.
            if (dateTime.isValid()) {
                out += formatDateTime(dateTime);
                return;
            }
        }
        appendQuoted(out, TCvCsvText::Neutralised(text));
        return;
    }
    }
}
} // namespace

QString TCvCsvExporter::FormatValue(const QVariant& value)
{
    QString out;
    appendValue(out, value);
    return out;
}

int TCvCsvExporter::Export(TCvCustomMSQuery* query, const QString& fileName)
{
    const int rowCount = query->CountRows();
    // An empty result creates no file at all, so any old file stays in place.
    if (rowCount == 0)
        return 0;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    QString line;
    QByteArray buffer;
    // The extra room takes the line that crosses the flush size.
    buffer.reserve(kFlushSize + 4096);
    const auto flush = [&] {
        if (file.write(buffer) != buffer.size())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
        buffer.clear();
    };
    for (int i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            line += u',';
        appendQuoted(line, m_columns[i].Title);
    }
    line += QStringLiteral("\r\n");
    buffer += line.toUtf8();

    QList<int> fields;
    // Called with the query's field names. It maps each export column to the first name that
    // matches without regard to case, and raises EDatabaseError when none does.
    const auto findFields = [&](const QStringList& names) {
        for (const TCvExportColumn& column : std::as_const(m_columns)) {
            const auto found = std::find_if(names.cbegin(), names.cend(), [&column](const QString& name) {
                return name.compare(column.FieldName, Qt::CaseInsensitive) == 0;
            });
            if (found == names.cend())
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(column.FieldName) +
                                     QStringLiteral("\r\nDataSet: ") + query->Name());
            fields << int(found - names.cbegin());
        }
    };
    int written = 0;
    bool stopped = false;
    // Returning false tells ReadForward to stop. With 1200 rows, the callback sees 0, 500 and
    // 1000, and 1200 at the end.
    const auto writeRow = [&](const QList<QVariant>& values) {
        line.clear();
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += u',';
            appendValue(line, values.at(fields[i]));
        }
        line += QStringLiteral("\r\n");
        buffer += line.toUtf8();
        if (buffer.size() >= kFlushSize)
            flush();
        ++written;
        // Rows added since the count move the bar no further than its end.
        if (written % kProgressStep == 0 && OnProgress && !OnProgress(qMin(written, rowCount), rowCount)) {
            stopped = true;
            return false;
        }
        return true;
    };
    if (OnProgress && !OnProgress(0, rowCount))
        stopped = true;
    else
        query->ReadForward(findFields, writeRow);
    if (stopped || (OnProgress && !OnProgress(rowCount, rowCount))) {
        file.cancelWriting();
        return -1;
    }
    // Rows may have gone since the count; an export that wrote none is discarded like an empty
    // one.
    if (written == 0) {
        file.cancelWriting();
        return 0;
    }
    // The last partial buffer is written before commit puts the file in place.
    flush();
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    return written;
}
