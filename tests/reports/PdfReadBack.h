/*
 * Reads a PDF back by running pdftotext, pdfinfo and pdfimages on its path and parsing their
 * standard output. The constructor runs the first two once and keeps each word's text, 0-based
 * page and box, with the page count and size, all in millimetres. Positions, Locate, Find and
 * HasTextAt search those words for a text with its blanks removed; the text may begin inside one
 * word and run on across the following words of the same page. Images runs pdfimages anew on each
 * call. A tool that writes nothing leaves no words and a page count of 0.
 */
#pragma once

// Reads a PDF back through poppler's command-line tools: the words with their boxes in
// millimetres, the page count and size, and the pictures it holds.

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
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
    // The pattern matches either a page opening tag or a word element with its four coordinates.
    // The page counter starts at -1, so the first page tag makes it 0 and each word takes the page
    // it follows.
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
            // There are 72 points to the inch and 25.4 mm to the inch. For example, an A4 width of
            // 595.28 pt × 25.4 / 72 is 210.0 mm.
            constexpr double mmPerPoint = 25.4 / 72;
            m_words.append(TPdfWord{page, unescape(m.captured(5)), m.captured(1).toDouble() * mmPerPoint,
                                    m.captured(2).toDouble() * mmPerPoint, m.captured(3).toDouble() * mmPerPoint,
                                    m.captured(4).toDouble() * mmPerPoint});
        }
        const QString info = run(QStringLiteral("pdfinfo"), {m_path});
        static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
        static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        // With no match, the capture is empty and toInt gives 0.
        m_pageCount = pages.match(info).captured(1).toInt();
        const QRegularExpressionMatch sizeMatch = size.match(info);
        // For example, "Page size: 612 x 792 pts" gives 215.9 × 279.4 mm.
        m_pageSize = QSizeF(sizeMatch.captured(1).toDouble() * 25.4 / 72, sizeMatch.captured(2).toDouble() * 25.4 / 72);
    }

    int PageCount() const { return m_pageCount; }
    QSizeF PageSizeMm() const { return m_pageSize; }
    const QList<TPdfWord>& Words() const { return m_words; }

    // The words of one page joined by blanks, in reading order.
    QString PageText(int page) const
    {
        // The words come in the order pdftotext wrote them.
        QStringList texts;
        for (const TPdfWord& word : m_words)
            if (word.page == page)
                texts.append(word.text);
        return texts.join(QLatin1Char(' '));
    }

    // Every place where `text` starts on the page, as (left, top) in millimetres. pdftotext joins
    // texts printed edge to edge into one word, so a text may start inside a word; its left edge
    // is then estimated from the widths of the word's letters.
    QList<QPointF> Positions(const QString& text, int page) const
    {
        // Blanks are removed because pdftotext splits text at blanks, while joined words carry
        // none. Arial at size 40 serves only for the ratio of advances. For example, with target
        // "CD" in word "ABCD" spanning 10 to 20 mm, k is 2, and if "AB" takes half the advance,
        // left is 10 + 10 × 0.5 = 15 mm, with the word's top.
        QList<QPointF> result;
        QString target = text;
        target.remove(QLatin1Char(' '));
        const QFontMetricsF metrics(QFont(QStringLiteral("Arial"), 40));
        for (int i = 0; i < m_words.size(); ++i) {
            const TPdfWord& word = m_words.at(i);
            if (word.page != page)
                continue;
            for (int k = 0; k < word.text.size(); ++k) {
                // The first-letter test is a cheap filter before the full match across words.
                if (!target.startsWith(word.text.at(k)) || !MatchesFrom(i, k, target))
                    continue;
                const double whole = metrics.horizontalAdvance(word.text);
                // A word with no advance would divide by zero, so its left edge is used.
                const double share = whole > 0 ? metrics.horizontalAdvance(word.text.left(k)) / whole : 0;
                result.append(QPointF(word.left + (word.right - word.left) * share, word.top));
            }
        }
        return result;
    }
    // A negative nearLeft accepts any place; otherwise both the left and top must be within
    // tolerance millimetres. The first place that fits is returned through "at".
    bool Locate(const QString& text, int page, QPointF* at = nullptr, double nearLeft = -1, double nearTop = -1,
                double tolerance = 1.0) const
    {
        for (const QPointF& place : Positions(text, page)) {
            if (nearLeft >= 0 && (qAbs(place.x() - nearLeft) > tolerance || qAbs(place.y() - nearTop) > tolerance))
                continue;
            if (at)
                *at = place;
            return true;
        }
        return false;
    }
    bool Find(const QString& text, int page = 0) const { return Locate(text, page); }
    // The word that is exactly `text`.
    const TPdfWord* Word(const QString& text, int page = 0) const
    {
        for (const TPdfWord& word : m_words)
            if (word.page == page && word.text == text)
                return &word;
        return nullptr;
    }
    bool HasTextAt(const QString& text, int page, double left, double top, double tolerance = 1.0) const
    {
        return Locate(text, page, nullptr, left, top, tolerance);
    }

    // Where a text is on the page, for failure messages.
    QString WhereIs(const QString& text, int page) const
    {
        // Only the text's first blank-separated part is matched, as a word prefix, and each place
        // is given to one decimal.
        QStringList places;
        for (const TPdfWord& word : m_words)
            if (word.page == page && word.text.startsWith(text.section(QLatin1Char(' '), 0, 0)))
                places.append(QStringLiteral("(%1, %2)").arg(word.left, 0, 'f', 1).arg(word.top, 0, 'f', 1));
        return text + QStringLiteral(" found at ") +
               (places.isEmpty() ? QStringLiteral("nowhere") : places.join(QLatin1Char(' ')));
    }

    // Pictures listed by pdfimages: one line per picture, "page width height".
    QStringList Images() const
    {
        // The first two lines of pdfimages -list are its header. The columns used are page (0),
        // type (2), width (3) and height (4), and only rows of type "image" are kept.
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
    // Whether the blank-free target reads from character k of word i on.
    bool MatchesFrom(int i, int k, const QString& target) const
    {
        // Appends the following words while the joined text is still a prefix of the target. For
        // example, "City" then "Hall" reads "CityHall". It stops false when the text differs, when
        // the words run out or when the next word is on another page.
        QString joined = m_words.at(i).text.mid(k);
        for (int j = i + 1;; ++j) {
            if (joined.startsWith(target))
                return true;
            if (!target.startsWith(joined) || j >= m_words.size() || m_words.at(j).page != m_words.at(i).page)
                return false;
            joined += m_words.at(j).text;
        }
    }

    // Waits up to 60 seconds and returns only what the tool wrote to standard output, decoded as
    // UTF-8.
    static QString run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // pdftotext writes word text as XML, so these entities are turned back into their characters.
    static QString unescape(QString text)
    {
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&#39;"), QLatin1String("'"));
        text.replace(QLatin1String("&apos;"), QLatin1String("'"));
        return text;
    }

    QString m_path;
    QList<TPdfWord> m_words;
    int m_pageCount = 0;
    QSizeF m_pageSize;
};
