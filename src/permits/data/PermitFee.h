#pragma once

#include <optional>
#include <QString>
#include <QVariant>

// A permit's fee as a decimal text: read, cut to cents and compared without binary floating
// point, so that 0.29 stays 0.29 and 12.345 becomes 12.34.
class TPermitFee
{
public:
    // A typed or stored amount as a plain decimal ("-1.239", "25", "0.5"); blanks around it and
    // a leading "$" are allowed. Nothing for an empty text or one that is not an amount.
    static std::optional<QString> Parse(const QString& text);
    // A stored value as a decimal text, or nothing for null.
    static std::optional<QString> FromValue(const QVariant& value);
    // Drops the digits after the second decimal place (toward zero): "12.345" gives "12.34",
    // "-1.239" gives "-1.23"; "-0.001" gives "0".
    static QString CutToCents(const QString& decimal);
    // Whether two decimal texts name the same amount ("12.5" and "12.50").
    static bool SameAmount(const QString& a, const QString& b);
    // The amount as people read it: two decimals ("25.00", "-1.23").
    static QString DisplayText(const QString& decimal);
};
