#pragma once

#include <QString>
#include <QVariant>

// Values written to files a spreadsheet opens (separated values, tab-separated text, HTML tables,
// plain text in columns). A value written as text whose first sign begins a formula (=, +, -, @,
// their fullwidth forms, a tab or a line break) gets a leading apostrophe, so that the spreadsheet
// shows it as text and never runs it. Blanks, control characters and format characters before it
// count for nothing, as an import may trim the ones and drop the others. Where the file writes
// values bare (tab-separated and plain text), a leading double quote does the same, since the
// import takes it for a text delimiter and reads what it encloses as typed. A reader may split a
// file at another separator than its own (a comma, a semicolon, a tab), and past a line end its
// quotes no longer hold: what follows such a character inside a value gets its apostrophe by the
// same rules. Whether a value is written as text is told by its type alone, here: anything but a
// number, a date and a Boolean is text, a byte array too. Every export of such files uses these
// rules.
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

    // How the file writes a value: in double quotes with inner quotes doubled where it must
    // (separated values), escaped in a table's cell (HTML), or bare (tab-separated and plain text).
    // A leading double quote is the value's own in the first two.
    enum class TQuotes
    {
        cqQuoted,
        cqHtml,
        cqBare
    };

    static QString Neutralised(const QString& text, TQuotes quotes = TQuotes::cqQuoted);
    // The text a value was formatted as, neutralised when the value is written as text.
    static QString Neutralised(const QVariant& value, const QString& formatted, TQuotes quotes = TQuotes::cqQuoted);
};
