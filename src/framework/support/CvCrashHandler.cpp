#include "CvCrashHandler.h"

#include "CvApplication.h"
#include "CvCrashReport.h"
#include "CvCrashReportSender.h"
#include "CvErrorNotifier.h"
#include "CvExceptions.h"
#include "CvPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define PR_HAVE_BACKTRACE 1
#endif

namespace {

int g_errorCount = 0;
char g_signalReportPath[4096] = {0};

QString classNameOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->ClassName();
    return QStringLiteral("std::exception");
}

QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

void writeRaw(int fd, const char* text)
{
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

// Runs inside a signal handler: only calls that are safe there.
void onFatalSignal(int signalNumber)
{
    const int fd = ::open(g_signalReportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        writeRaw(fd, "Error report\n\nException class: signal ");
        writeRaw(fd, strsignal(signalNumber));
        writeRaw(fd, "\n\n[Stack trace]\n");
#ifdef PR_HAVE_BACKTRACE
        void* addresses[64];
        backtrace_symbols_fd(addresses, backtrace(addresses, 64), fd);
#endif
        ::close(fd);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void onTerminate()
{
    QString kind = QStringLiteral("unknown");
    QString message = QStringLiteral("The program ended on an error no part of it handled.");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            kind = classNameOf(error);
            message = messageOf(error);
        } catch (...) {
        }
    }
    try {
        TCvCrashReport report(kind, message);
        report.SetStackTrace(TCvCrashReport::CaptureStackTrace());
        report.Save(TCvCrashReport::ReportFolder(), true);
    } catch (...) {
    }
    std::signal(SIGABRT, SIG_DFL); // the report is written; no second one for the abort
    std::abort();
}

} // namespace

TCvCrashReportOptions& TCvCrashHandler::Options()
{
    static TCvCrashReportOptions options;
    return options;
}

int TCvCrashHandler::ErrorCount()
{
    return g_errorCount;
}

void TCvCrashHandler::ResetErrorCount()
{
    g_errorCount = 0;
}

void TCvCrashHandler::Notify(const std::exception& error)
{
    bool handled = false;
    CrashReportNotify(error, handled, Options());
    if (!handled) {
        TCvPrompts::Instance().MessageDlg(messageOf(error), TMsgDlgType::mtError, mbOK);
        return;
    }
    Report(classNameOf(error), messageOf(error));
}

void TCvCrashHandler::NotifyUnknown()
{
    // An exception of no known class cannot be on the ignore list, so it is always reported.
    Report(QStringLiteral("unknown"), QStringLiteral("The program met an unknown error."));
}

void TCvCrashHandler::Report(const QString& exceptionClass, const QString& message)
{
    ++g_errorCount;
    const TCvCrashReportOptions& options = Options();
    TCvCrashReport report(exceptionClass, message);
    report.SetStackTrace(TCvCrashReport::CaptureStackTrace());
    QString reportFile;
    QString text = QStringLiteral("The program met an error.\n\n%1: %2").arg(exceptionClass, message);
    try {
        reportFile = report.Save(TCvCrashReport::ReportFolder(), options.AddDateInFileName);
        text += QStringLiteral("\n\nThe error report was saved as \"%1\".").arg(reportFile);
    } catch (const Exception& error) {
        text += QStringLiteral("\n\nThe error report could not be saved: ") + error.Message();
    }

    TCvCrashReportSender sender(options);
    const bool canSend = !reportFile.isEmpty() && sender.HasSendMode();
    TMsgDlgButtons buttons = mbOK;
    if (canSend && options.ShowSendDialog) {
        text += QStringLiteral("\n\nSend the error report to technical support?");
        buttons = mbYes | mbNo;
    }
    const bool offerTerminate = g_errorCount >= options.ErrorsNumberToShowTerminateBtn;
    if (offerTerminate) {
        text += QStringLiteral("\n\nAbort ends the program.");
        buttons |= mbAbort;
    }

    TCvPrompts::Message dialog;
    dialog.text = text;
    dialog.type = TMsgDlgType::mtError;
    dialog.buttons = buttons;
    dialog.timeoutMs = options.AutoCloseDialogSecs * 1000;
    const int answer = TCvPrompts::Instance().MessageDlg(dialog);

    // Without the question the report goes as the settings say; with it, only on Yes.
    const bool send = canSend && (options.ShowSendDialog ? answer == mrYes : options.SendErrorReportChecked);
    if (send) {
        if (sender.Send(reportFile))
            TCvPrompts::Instance().MessageDlg(QStringLiteral("The error report was sent."),
                                              TMsgDlgType::mtInformation, mbOK);
        else
            TCvPrompts::Instance().MessageDlg(QStringLiteral("The error report could not be sent.\n\n") +
                                                  sender.Errors().join(QLatin1Char('\n')),
                                              TMsgDlgType::mtError, mbOK);
    }
    if (answer == mrAbort) {
        TCvApplication::Terminate(1);
        QCoreApplication::exit(1);
    }
}

void TCvCrashHandler::Install()
{
    const QString folder = TCvCrashReport::ReportFolder();
    QDir().mkpath(folder);
    const QByteArray path =
        QFile::encodeName(QDir(folder).absoluteFilePath(GetProgramBaseName() + QStringLiteral("_signal.txt")));
    std::strncpy(g_signalReportPath, path.constData(), sizeof(g_signalReportPath) - 1);
    std::set_terminate(onTerminate);
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, onFatalSignal);
}

namespace {
// Errors that code below the windows cannot handle reach the crash handler from the moment the
// application object exists.
void routeErrorsToCrashHandler()
{
    TCvErrorNotifier::SetHandler([](const std::exception* error) {
        if (error)
            TCvCrashHandler::Notify(*error);
        else
            TCvCrashHandler::NotifyUnknown();
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(routeErrorsToCrashHandler)

// Kept in every program linking the library (see its CMakeLists.txt), so that the start-up
// function above is linked and runs.
extern "C" void pr_support_errors_anchor() {}
