/*
 * Handles fee amounts as decimal text, never as binary floating point. Split matches the text
 * against a pattern and strips leading zeros from the whole part and trailing zeros from the
 * fraction. Join puts the parts back in a canonical form. Parse, ParseEntry, FromValue, SameAmount
 * and DisplayText are all built from these two. Because the form is canonical, comparing two
 * amounts is just comparing strings.
 */
#include "PermitFee.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
struct TDecimal
{
    bool Negative = false;
    QString Whole;    // digits, no leading zeros ("" for zero)
    QString Fraction; // digits, no trailing zeros
};

std::optional<TDecimal> Split(const QString& text)
{
    // Captures an optional sign, an optional "$", the whole digits and the fraction digits, with
    // blanks allowed between them.
    static const QRegularExpression amount(QStringLiteral("^\\s*([-+]?)\\s*\\$?\\s*(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch match = amount.match(text);
    // Refuses texts that have no digits on either side of the point, such as "", "$", "-" or ".".
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    TDecimal decimal;
    decimal.Whole = match.captured(2);
    decimal.Fraction = match.captured(3);
    while (decimal.Whole.startsWith(QLatin1Char('0')))
        decimal.Whole.remove(0, 1);
    while (decimal.Fraction.endsWith(QLatin1Char('0')))
        decimal.Fraction.chop(1);
    // After the zeros are stripped, "-0.00" is left with nothing, so its sign is dropped and it
    // joins as "0".
    decimal.Negative =
        match.captured(1) == QLatin1String("-") && !(decimal.Whole.isEmpty() && decimal.Fraction.isEmpty());
    return decimal;
}

QString Join(const TDecimal& decimal)
{
    // An empty whole part prints as "0": ".5" becomes "0.5". Example: "-$007.50" splits into a
    // negative sign, "7" and "5", and joins as "-7.5".
    QString text = decimal.Whole.isEmpty() ? QStringLiteral("0") : decimal.Whole;
    if (!decimal.Fraction.isEmpty())
        text += QLatin1Char('.') + decimal.Fraction;
    return decimal.Negative ? QLatin1Char('-') + text : text;
}
} // namespace

std::optional<QString> TPermitFee::Parse(const QString& text)
{
    const std::optional<TDecimal> decimal = Split(text);
    return decimal ? std::optional<QString>(Join(*decimal)) : std::nullopt;
}

std::optional<QString> TPermitFee::ParseEntry(const QString& text)
{
    const std::optional<TDecimal> decimal = Split(text);
    // The fraction length is counted after trailing zeros are gone. So "12.50" (fraction "5") and
    // "12.3400" (fraction "34") pass, while "12.345" is refused.
    if (!decimal || decimal->Negative || decimal->Fraction.size() > 2)
        return std::nullopt;
    return Join(*decimal);
}

const QRegularExpression& TPermitFee::EntryPattern()
{
    // Allows at most 15 whole digits. There is no room for "$" or blanks, which Parse would
    // accept.
    static const QRegularExpression pattern(QStringLiteral("-?\\d{0,15}(\\.\\d{0,2})?"));
    return pattern;
}

std::optional<QString> TPermitFee::FromValue(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // Back ends hand a stored amount back as a decimal text or as a double; a double's shortest
    // text that reads back as the same double is the decimal that was stored.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return Parse(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    return Parse(value.toString());
}

bool TPermitFee::SameAmount(const QString& a, const QString& b)
{
    // Compares the canonical forms, so "12.5" equals "$12.50".
    return Parse(a) == Parse(b);
}

QString TPermitFee::DisplayText(const QString& decimal)
{
    std::optional<TDecimal> parts = Split(decimal);
    if (!parts)
        return decimal;
    // Joins with no fraction, then adds at least two decimals without cutting any. "25" becomes
    // "25.00", and "-1.239" stays "-1.239". A text that is not an amount comes back unchanged.
    QString text = Join({parts->Negative, parts->Whole, QString()});
    return text + QLatin1Char('.') +
           parts->Fraction.leftJustified(qMax(2, int(parts->Fraction.size())), QLatin1Char('0'));
}
