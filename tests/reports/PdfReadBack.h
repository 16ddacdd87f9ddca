#pragma once

// Reads a PDF back through poppler's command-line tools: the words with their boxes in
// millimetres, the page count and size, and the pictures it holds.

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

struct TPdfWord
{
    int page = 0; // 0-based
    QString text;
    double left = 0, top = 0, right = 0, bottom = 0; // millimetres from the page's top-left corner
};

class TPdfReadBack
{
public:
    explicit TPdfReadBack(const QString& path) : m_path(path)
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
        static const QRegularExpression pageOrWord(
            QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                           "yMax=\"([\\d.]+)\">([^<]*)</word>"));
        int page = -1;
        for (auto it = pageOrWord.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(0).startsWith(QLatin1String("<page"))) {
                ++page;
                continue;
            }
            constexpr double mmPerPoint = 25.4 / 72;
            m_words.append(TPdfWord{page, unescape(m.captured(5)), m.captured(1).toDouble() * mmPerPoint,
                                    m.captured(2).toDouble() * mmPerPoint, m.captured(3).toDouble() * mmPerPoint,
                                    m.captured(4).toDouble() * mmPerPoint});
        }
        const QString info = run(QStringLiteral("pdfinfo"), {m_path});
        static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
        static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        m_pageCount = pages.match(info).captured(1).toInt();
        const QRegularExpressionMatch sizeMatch = size.match(info);
        m_pageSize = QSizeF(sizeMatch.captured(1).toDouble() * 25.4 / 72, sizeMatch.captured(2).toDouble() * 25.4 / 72);
    }

    int PageCount() const { return m_pageCount; }
    QSizeF PageSizeMm() const { return m_pageSize; }
    const QList<TPdfWord>& Words() const { return m_words; }

    // The words of one page joined by blanks, in reading order.
    QString PageText(int page) const
    {
        QStringList texts;
        for (const TPdfWord& word : m_words)
            if (word.page == page)
                texts.append(word.text);
        return texts.join(QLatin1Char(' '));
    }

    // The first word of `text` (its first blank-separated word) found on the page whose
    // following words complete the text; nullptr when the text is not there.
    const TPdfWord* Find(const QString& text, int page = 0) const
    {
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < m_words.size(); ++i) {
            if (m_words.at(i).page != page || m_words.at(i).text != parts.first())
                continue;
            bool all = true;
            for (int j = 1; j < parts.size() && all; ++j)
                all = i + j < m_words.size() && m_words.at(i + j).text == parts.at(j);
            if (all)
                return &m_words.at(i);
        }
        return nullptr;
    }

    // Pictures listed by pdfimages: one line per picture, "page width height".
    QStringList Images() const
    {
        QStringList result;
        const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_path})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (int i = 2; i < lines.size(); ++i) {
            const QStringList cols = lines.at(i).simplified().split(QLatin1Char(' '));
            if (cols.size() > 4 && cols.at(2) == QLatin1String("image"))
                result.append(cols.at(0) + QLatin1Char(' ') + cols.at(3) + QLatin1Char(' ') + cols.at(4));
        }
        return result;
    }

private:
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    static QString unescape(QString text)
    {
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&#39;"), QLatin1String("'"));
        return text;
    }

    QString m_path;
    QList<TPdfWord> m_words;
    int m_pageCount = 0;
    QSizeF m_pageSize;
};
