#pragma once

#include <optional>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

// A permit's fee as a decimal text: read, checked and compared without binary floating point, so
// that 0.29 stays 0.29 and 12.345 is refused rather than stored as 12.34.
class TPermitFee
{
public:
    // A typed or stored amount as a plain decimal ("-1.239", "25", "0.5"); blanks around it and
    // a leading "$" are allowed. Nothing for an empty text or one that is not an amount.
    static std::optional<QString> Parse(const QString& text);
    // A fee a clerk typed, as Parse reads it, when it can be charged: not below zero and with no
    // more than two decimals ("12.50" is two). Nothing otherwise, so that it is refused rather than
    // cut behind the clerk's back.
    static std::optional<QString> ParseEntry(const QString& text);
    // What an amount edit lets a clerk type: digits with at most two decimals, so that no keystroke
    // leads to a fee that would be cut, and a minus, so that a negative amount is refused with a word
    // when the edit is left rather than its sign dropped unseen.
    static const QRegularExpression& EntryPattern();
    // A stored value as a decimal text, or nothing for null.
    static std::optional<QString> FromValue(const QVariant& value);
    // Whether two decimal texts name the same amount ("12.5" and "12.50").
    static bool SameAmount(const QString& a, const QString& b);
    // The amount as people read it: two decimals ("25.00", "-1.23").
    static QString DisplayText(const QString& decimal);
};
