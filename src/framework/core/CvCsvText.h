#pragma once

#include <QString>

// Texts written to files a spreadsheet opens (separated values): a text that begins as a formula
// would (=, +, -, @, a tab or a carriage return) is written with a leading apostrophe, so that the
// spreadsheet shows it as text and never runs it. Every export of such files uses this one rule.
class TCvCsvText
{
public:
    static QString Neutralised(const QString& text);
};
