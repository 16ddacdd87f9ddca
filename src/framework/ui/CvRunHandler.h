#pragma once

#include <QString>

#include <exception>
#include <utility>

// The one rule for errors in window handlers. What the clerk can act on is a plain message, as
// it always was: a data-entry error, a record lock another user holds, a lost server, a server's
// refusal (ECvServerRefusal: a right the login lacks, a full server, a statement cut at its
// time-out...), a file, device or link the program could not use (the program's own messages).
// Anything else is a fault of the program (an SQL error from a bug, a range error, an exception
// of no class of the program's) and goes to the crash handler's report, the same path as an
// exception that leaves an event handler. Either way the window goes on.

// Whether the error is one for a plain message rather than a report.
bool IsPlainMessage(const std::exception& error);

// Shows the error as a plain message, plainPrefix before its text, or hands it to the report.
void ShowOrReportError(const std::exception& error, const QString& plainPrefix = QString());

// For a catch (...) block that recovers first: the exception being handled, as above. Never throws.
void ShowOrReportCurrentException(const QString& plainPrefix = QString()) noexcept;

// Runs a window's handler under the rule; true when it ended without an exception.
template <class Handler> bool RunHandler(Handler&& handler, const QString& plainPrefix = QString())
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        ShowOrReportCurrentException(plainPrefix);
        return false;
    }
}
