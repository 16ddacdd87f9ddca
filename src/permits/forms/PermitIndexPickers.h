#pragma once

#include <functional>
#include <QString>

// The suite's index pickers as the permit screens call them: given a current number (empty to
// choose a new record), the login name, the program name and the unload flag, each returns the
// number chosen, or an empty text. They are the companion libraries' pickers (utMNILink) unless
// a test puts others in place; a screen offers a link only while its picker is present.
class TPermitIndexPickers
{
public:
    using TPicker =
        std::function<QString(const QString& current, const QString& user, const QString& program, bool unload)>;
    static TPicker& Names();
    static TPicker& Businesses();
    // Back to the companion libraries' pickers.
    static void Reset();
    // The program name the pickers are told.
    static QString ProgramName() { return QStringLiteral("Permits"); }
};
