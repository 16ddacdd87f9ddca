#include "CvCsvText.h"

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
    // Some spreadsheets take the fullwidth signs of East Asian input for the ASCII ones.
    static constexpr QStringView kFormulaStarts = u"=+-@\t\r\n\uFF1D\uFF0B\uFF0D\uFF20";
    for (const QChar character : text) {
        if (kFormulaStarts.contains(character) || (quotes == TQuotes::cqBare && character == u'"'))
            return u'\'' + text;
        if (!character.isSpace())
            return text;
    }
    return text;
}

QString TCvCsvText::Neutralised(const QVariant& value, const QString& formatted, TQuotes quotes)
{
    return KindOf(value) == TKind::ckText ? Neutralised(formatted, quotes) : formatted;
}
