#pragma once

#include "CorvaneEurekaProcs7.h"

#include <exception>

// Where an exception that reached the top of the program ends up. Exceptions on the ignore list
// (lock refusals, data-entry errors) are plain messages; anything else is a failure of the
// program: the user sees the error, a report is written and, when the user agrees, sent as
// "ErrorReporting.ini" says.
class TCvCrashHandler
{
public:
    static void Notify(const std::exception& error);
    static void NotifyUnknown();

    // Catches what would otherwise end the process unreported: an exception no code caught and
    // the fatal signals. Each writes a report into the report folder before the process ends.
    static void Install();

    // The options as the last reported exception left them.
    static TCvCrashReportOptions& Options();
    // How many errors were reported in this run.
    static int ErrorCount();
    static void ResetErrorCount();

private:
    static void Report(const QString& exceptionClass, const QString& message);
};
