#include "CvCsvText.h"

namespace {
// Some spreadsheets take the fullwidth signs of East Asian input for the ASCII ones.
constexpr QStringView kFormulaStarts = u"=+-@\t\r\n\uFF1D\uFF0B\uFF0D\uFF20";

// Blanks, and characters an import may drop: controls, and format characters such as a
// zero-width space or a direction mark.
bool countsForNothing(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return QChar::isSpace(code) || category == QChar::Other_Control || category == QChar::Other_Format;
}

bool startsFormula(QStringView text, TCvCsvText::TQuotes quotes)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar character = text[i];
        if (kFormulaStarts.contains(character) || (quotes == TCvCsvText::TQuotes::cqBare && character == u'"'))
            return true;
        char32_t code = character.unicode();
        qsizetype length = 1;
        if (character.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(character, text[i + 1]);
            length = 2;
        }
        if (!countsForNothing(code))
            return false;
        i += length;
    }
    return false;
}
} // namespace

TCvCsvText::TKind TCvCsvText::KindOf(const QVariant& value)
{
    if (value.isNull())
        return TKind::ckNull;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return TKind::ckNumber;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return TKind::ckDate;
    case QMetaType::Bool:
        return TKind::ckBoolean;
    default:
        return TKind::ckText;
    }
}

QString TCvCsvText::Neutralised(const QString& text, TQuotes quotes)
{
    // A reader that splits the file at one of these (another separator, or a line end its quotes
    // no longer hold) reads what follows it bare. A bare file blanks its own tabs and line ends;
    // in a quoted one, its commas are quoted.
    static constexpr QStringView kSplitsBare = u",;";
    static constexpr QStringView kSplitsQuoted = u";\t\r\n";
    const QStringView splitters = quotes == TQuotes::cqBare     ? kSplitsBare
                                  : quotes == TQuotes::cqQuoted ? kSplitsQuoted
                                                                : QStringView();
    const QStringView view(text);
    QString result;
    if (startsFormula(view, quotes))
        result += u'\'';
    qsizetype written = 0;
    for (qsizetype at = 0; at < view.size(); ++at) {
        if (!splitters.contains(view[at]) || (view[at] == u'\r' && view.sliced(at + 1).startsWith(u'\n')))
            continue;
        if (startsFormula(view.sliced(at + 1), TQuotes::cqBare)) {
            result += view.sliced(written, at + 1 - written);
            result += u'\'';
            written = at + 1;
        }
    }
    if (result.isEmpty())
        return text;
    result += view.sliced(written);
    return result;
}

QString TCvCsvText::Neutralised(const QVariant& value, const QString& formatted, TQuotes quotes)
{
    return KindOf(value) == TKind::ckText ? Neutralised(formatted, quotes) : formatted;
}
