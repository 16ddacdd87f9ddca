#pragma once

#include <QString>
#include <QVariant>

// Values written to files a spreadsheet opens (separated values). A value written as text that
// begins as a formula would (=, +, -, @, their fullwidth forms, a tab or a carriage return) gets a
// leading apostrophe, so that the spreadsheet shows it as text and never runs it. Whether a value
// is written as text is told by its type alone, here: anything but a number, a date and a Boolean
// is text, a byte array too. Every export of such files uses these rules.
class TCvCsvText
{
public:
    enum class TKind
    {
        ckNull,
        ckNumber,
        ckDate,
        ckBoolean,
        ckText
    };
    static TKind KindOf(const QVariant& value);

    static QString Neutralised(const QString& text);
    // The text a value was formatted as, neutralised when the value is written as text.
    static QString Neutralised(const QVariant& value, const QString& formatted);
};
