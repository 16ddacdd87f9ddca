#pragma once

#include "CorvaneEurekaProcs7.h"
#include "CvCrashDialogRequest.h"

#include <exception>
#include <functional>

// Where an exception that reached the top of the program ends up. Exceptions on the ignore list
// (lock refusals, data-entry errors) are plain messages; anything else is a failure of the
// program: a report is kept, the crash dialog shows the error and, when the user agrees, the
// report goes out as "ErrorReporting.ini" says. The program goes on unless the user ends it.
// Only one of its windows is open at a time: an error while one is open is kept and written to
// standard error.
class TCvCrashHandler
{
public:
    // For a catch (...) block: hands the exception being handled over. Never throws.
    static void HandleCurrentException() noexcept;
    static void Notify(const std::exception& error);
    static void NotifyUnknown();

    // Catches what would otherwise end the process unreported (an exception no code caught, the
    // fatal signals) and starts the freeze detection. Call on the user-interface thread.
    static void Install();
    static void Uninstall();
    // Turns what fatal signals of earlier runs left in the report folder into error reports, each
    // shown in the crash dialog; a record that cannot be turned into one stays and is said on
    // standard error. Call at start, once Install ran.
    static void ReportPendingCrashes();
    // Reports the user-interface thread once it has not answered for timeoutMs.
    static void StartFreezeWatch(int timeoutMs);
    static void StopFreezeWatch();

    // The options as the last reported exception left them.
    static TCvCrashReportOptions& Options();
    // Errors reported in this run (the ignored ones not counted).
    static int ErrorCount();
    // Every exception handed over in this run, ignored ones included.
    static int ExceptionCount();
    // Starts counting afresh and forgets which errors were reported.
    static void ResetErrorCount();

    using DialogFunction = std::function<TCvCrashDialogAnswer(const TCvCrashDialogRequest&)>;
    // Empty: the crash dialog, or standard error when nobody can answer (no display).
    static void SetDialog(DialogFunction dialog);
};

// Errors that code below the windows cannot handle (TCvErrorNotifier) go to the crash handler, and
// every throw from here on records its stack for the report. Call once the application object
// exists.
void InstallErrorRouting();
