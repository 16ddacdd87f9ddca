/*
 * Turns the program's errors into crash reports. Notify and NotifyUnknown ask the policy whether
 * to report; report() then counts the error and has keepReport build and save the report on the
 * calling thread. presentReport shows the dialog, rewrites the report and sends it on the
 * user-interface thread, and the call is queued there when needed. onTerminate writes a last
 * report for an uncaught exception and aborts, the freeze watch reports a stalled interface, and
 * ReportPendingCrashes presents records left by the fatal-signal handler. State shared across
 * calls lives in file-level globals.
 */
#include "CvCrashHandler.h"

#include "CvApplication.h"
#include "CvBusyCursor.h"
#include "CvCrashReport.h"
#include "CvCrashReportSender.h"
#include "CvErrorNotifier.h"
#include "CvExceptions.h"
#include "CvFatalSignalRecord.h"
#include "CvFreezeWatch.h"
#include "CvPrompts.h"
#include "CvStackTrace.h"
#include "CvSystemSnapshot.h"
#include "CvWidgetPrompts.h"
#include "fmCrashDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <unistd.h>

namespace {

// Counts reports made, which decides the terminate button; g_exceptionCount counts every notified
// exception, ignored or not. Both are atomic because report() runs on any thread.
std::atomic<int> g_errorCount{0};
std::atomic<int> g_exceptionCount{0};
// presentReport and Notify check this count so that a second error window never opens over the
// first.
int g_windowsOpen = 0; // user-interface thread only
// Guards g_reported, which firstReportOf touches from any thread.
QMutex g_reportedLock;
QSet<QString> g_reported;
// When set through SetDialog, it replaces both the window and the headless fallback in showDialog.
TCvCrashHandler::DialogFunction g_dialog;

// Carries a report from keepReport, on whatever thread raised the error, to presentReport. It is
// copied into the queued call, so it holds its own copy of the options.
struct PendingReport
{
    TCvCrashReport report;
    QString file;
    bool repeated = false;
    TCvCrashReportOptions options;
};

bool onUserInterfaceThread()
{
    // False when no application exists, so reports made then never try to show windows.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void toStandardError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

QString classNameOf(const std::exception& error)
{
    // The suite's own exceptions name their class; any other gets its demangled type name, or the
    // raw mangled name when demangling fails.
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->ClassName();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the free below; freeing a null
    // pointer does nothing.
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : typeid(error).name());
    std::free(name);
    return result;
}

QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

// An open window counts while it lives, so no second one opens over it.
class WindowOpen
{
public:
    WindowOpen() { ++g_windowsOpen; }
    ~WindowOpen() { --g_windowsOpen; }
    WindowOpen(const WindowOpen&) = delete;
    WindowOpen& operator=(const WindowOpen&) = delete;
};

// A control that hides what is typed (a password box) shows asterisks in the report; their number
// tells nothing of the text's length.
bool hidesItsText(const QObject* widget)
{
    // The echo mode is read as a property, so any widget that has one is caught, not only
    // QLineEdit. Every mode but Normal counts as hiding, and a widget without the property counts
    // as not hiding.
    const QVariant echoMode = widget->property("echoMode");
    return echoMode.isValid() && echoMode.toInt() != QLineEdit::Normal;
}

QString textOf(const QWidget* widget)
{
    if (hidesItsText(widget))
        return QStringLiteral("********");
    const QVariant text = widget->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        return text.toString();
    const QVariant plainText = widget->property("plainText");
    if (plainText.isValid())
        return plainText.toString().left(200);
    return widget->objectName();
}

void recordActiveWindow(TCvCrashReport& report, const TCvCrashReportOptions& options)
{
    // Only a widget application has windows, so a console QCoreApplication records nothing here.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    TCvSystemSnapshot::RecordDisplayMode();
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return;
    const QWidget* control = window->focusWidget();
    report.SetActiveControls(QString::fromLatin1(window->metaObject()->className()), window->windowTitle(),
                             control ? QString::fromLatin1(control->metaObject()->className()) : QString(),
                             control ? textOf(control) : QString());
    if (!options.SendScreenshot)
        return;
    // UseOnlyActiveWindow grabs the active window itself; otherwise it grabs the top-level widget
    // that contains it.
    QWidget* shown = options.UseOnlyActiveWindow ? window : window->window();
    QPixmap picture = shown->grab();
    // A box that shows its password while it is edited is painted over in the picture.
    QPainter painter(&picture);
    for (const QLineEdit* edit : shown->findChildren<QLineEdit*>()) {
        // Password mode already paints bullets, but PasswordEchoOnEdit shows plain text while it
        // is being edited, so its box, less a 2-pixel frame, is filled with the base colour.
        if (edit->isVisible() && edit->echoMode() == QLineEdit::PasswordEchoOnEdit) {
            const QRect box(edit->mapTo(shown, QPoint(0, 0)), edit->size());
            painter.fillRect(box.adjusted(2, 2, -2, -2), edit->palette().base());
        }
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    // A picture that cannot be encoded is simply left out of the report.
    if (buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"))
        report.SetScreenshot(png);
}

// Once per distinct error of the run: the same class, message and place are reported once.
bool firstReportOf(const QString& key)
{
    // The check and the insert happen under one lock, so two threads raising the same error cannot
    // both count as first.
    const QMutexLocker lock(&g_reportedLock);
    if (g_reported.contains(key))
        return false;
    g_reported.insert(key);
    return true;
}

// Builds and keeps the report; callable from any thread (the window facts only on the
// user-interface thread).
PendingReport keepReport(const QString& exceptionClass, const QString& message, const TCvStackTrace::Addresses& stack,
                         const TCvCrashReportOptions& options)
{
    PendingReport pending{TCvCrashReport(exceptionClass, message), QString(), false, options};
    pending.report.SetStackTrace(TCvStackTrace::Resolve(stack));
    if (onUserInterfaceThread())
        recordActiveWindow(pending.report, options);
    // The place is where it was thrown and the two calls above, whatever loop ran them.
    QStringList key{exceptionClass, message};
    // Only the top three addresses join the key, or fewer when the stack is shorter.
    for (quintptr address : stack.mid(0, 3))
        key << QString::number(address, 16);
    // With NoDuplicateErrors off, every report counts as first and the set is never touched. A
    // repeat is neither saved nor sent, and its file stays empty.
    pending.repeated = options.NoDuplicateErrors && !firstReportOf(key.join(QLatin1Char('\n')));
    if (pending.repeated)
        return pending;
    // A failed save leaves the file empty, which later hides both sending and the reproduce text,
    // though the dialog still appears.
    try {
        pending.file =
            pending.report.Save(TCvCrashReport::ReportFolder(), options.AddDateInFileName, options.ZipPassword);
    } catch (const Exception& error) {
        toStandardError(QStringLiteral("The error report could not be saved: ") + error.Message());
    }
    return pending;
}

TCvCrashDialogAnswer showDialog(const TCvCrashDialogRequest& request)
{
    if (g_dialog)
        return g_dialog(request);
    if (TCvWidgetPrompts::IsHeadless()) {
        // Nobody could answer a window: the error goes to standard error and the report out as
        // the settings say.
        toStandardError(QStringLiteral("%1: %2").arg(request.exceptionClass, request.message));
        if (!request.reportFile.isEmpty())
            toStandardError(QStringLiteral("The error report was saved as \"%1\".").arg(request.reportFile));
        // For example, with the send option shown and checked, the report is sent, with the
        // screenshot when screenshotChecked is set; terminating is never chosen.
        return {request.showSendOption && request.sendChecked, request.screenshotChecked, false, QString()};
    }
    return TfrmCrashDialog::Execute(request);
}

// On the user-interface thread: the dialog, the user's additions to the report, the sending.
void presentReport(PendingReport& pending)
{
    const TCvCrashReport& report = pending.report;
    // An error raised while a dialog is up, such as one from the dialog's own event loop, is only
    // written to standard error, and its saved report stays in place.
    if (g_windowsOpen > 0) {
        toStandardError(
            QStringLiteral("%1: %2 (while an error window was open)").arg(report.ExceptionClass(), report.Message()));
        if (!pending.file.isEmpty())
            toStandardError(QStringLiteral("The error report was saved as \"%1\".").arg(pending.file));
        return;
    }
    const TCvCrashReportOptions& options = pending.options;
    TCvCrashReportSender sender(options);
    // Sending needs a saved file, a first occurrence and a configured route.
    const bool canSend = !pending.file.isEmpty() && !pending.repeated && sender.HasSendMode();

    TCvCrashDialogRequest request;
    request.exceptionClass = report.ExceptionClass();
    request.message = report.Message();
    request.reportText = report.Text();
    request.reportFile = pending.file;
    request.repeated = pending.repeated;
    request.showDetailsButton = options.ShowDetailsButton;
    request.showSendOption = canSend && options.ShowSendDialog && options.ShowSendErrorReportOption;
    request.sendChecked = options.SendErrorReportChecked;
    request.showScreenshotOption = !report.Screenshot().isEmpty() && options.ShowAttachScreenshotOption;
    request.screenshotChecked = options.AttachScreenshotChecked;
    request.showReproduceText = options.AppendReproduceText && !pending.file.isEmpty();
    // With the default of 2, the first error shows no terminate button and the second does, since
    // report() raised g_errorCount before building this request.
    request.showTerminateButton = g_errorCount >= options.ErrorsNumberToShowTerminateBtn;
    request.topMost = options.ShowInTopMostMode;
    request.autoCloseSecs = options.AutoCloseDialogSecs;

    TCvCrashDialogAnswer answer;
    {
        // The window counts as open only while showDialog runs; the scope ends the count before
        // the report is rewritten or sent.
        const WindowOpen window;
        answer = showDialog(request);
    }
    // When the user was not asked, the options decide: canSend with SendErrorReportChecked and
    // AttachScreenshotChecked both set sends with the screenshot, and without canSend nothing is
    // sent.
    if (!request.showSendOption) {
        answer.send = canSend && options.SendErrorReportChecked;
        answer.attachScreenshot = answer.send && options.AttachScreenshotChecked;
    }

    // The screenshot stays in the kept file unless the report is sent and the user declined it.
    // The file is rewritten only when the screenshot must go or reproduce text was typed;
    // otherwise the saved file already matches.
    const bool withScreenshot = answer.attachScreenshot || !answer.send;
    if (!pending.file.isEmpty() && (!answer.reproduceText.isEmpty() || !withScreenshot)) {
        pending.report.SetReproduceText(answer.reproduceText);
        try {
            pending.report.SaveAs(pending.file, options.ZipPassword, withScreenshot);
        } catch (const Exception& error) {
            toStandardError(error.Message());
        }
    }
    if (answer.send) {
        const TCvBusyCursor busy;
        // A failed send is written to standard error and the program goes on.
        if (!sender.Send(pending.file))
            toStandardError(QStringLiteral("The error report could not be sent:\n") +
                            sender.Errors().join(QLatin1Char('\n')));
    }
    // Termination comes last, after the report has been kept and sent.
    if (answer.terminate)
        TCvApplication::Terminate(1);
}

void report(const QString& exceptionClass, const QString& message, const TCvStackTrace::Addresses& stack,
            const TCvCrashReportOptions& options)
{
    // The error is counted before the report is built, so this error's own dialog already sees it.
    ++g_errorCount;
    PendingReport pending = keepReport(exceptionClass, message, stack, options);
    if (onUserInterfaceThread()) {
        presentReport(pending);
        return;
    }
    // From another thread, the pending report is copied into a call queued on the application
    // object, so presentReport runs on the user-interface thread. With no application, the saved
    // report just stays in the folder.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [pending]() mutable { presentReport(pending); }, Qt::QueuedConnection);
}

// A freeze report builds fresh options from the settings file instead of using the shared Options,
// and it goes to standard error first in case no dialog appears.
void reportFreeze(const TCvStackTrace::Addresses& stack, int seconds)
{
    TCvCrashReportOptions options;
    SetCrashReportOptions(options);
    const QString message = QStringLiteral("The user interface did not answer for %1 seconds.").arg(seconds);
    toStandardError(QStringLiteral("EFrozenApplication: ") + message);
    report(QStringLiteral("EFrozenApplication"), message, stack, options);
}

void onTerminate()
{
    QString kind = QStringLiteral("unknown");
    QString message = QStringLiteral("The program ended on an error no part of it handled.");
    // An exception not derived from std::exception, or no exception at all, keeps the generic kind
    // and message.
    TCvStackTrace::Addresses stack = TCvStackTrace::ThrowSite(nullptr);
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            kind = classNameOf(error);
            message = messageOf(error);
            stack = TCvStackTrace::ThrowSite(&error);
        } catch (...) {
        }
    }
    // This report ignores the configured options: it always dates its file name, uses the default
    // zip password and shows no dialog. Every failure is absorbed because the program ends either
    // way.
    try {
        TCvCrashReport report(kind, message);
        // When no throw site was recorded, the stack is captured here, inside the terminate
        // handler.
        report.SetStackTrace(TCvStackTrace::Resolve(stack.isEmpty() ? TCvStackTrace::Capture() : stack));
        toStandardError(kind + QStringLiteral(": ") + message);
        toStandardError(
            QStringLiteral("The error report was saved as \"%1\".")
                .arg(report.Save(TCvCrashReport::ReportFolder(), true, CvCrashReportDefaults::ZipPassword())));
    } catch (...) {
    }
    std::signal(SIGABRT, SIG_DFL); // the report is written; no second one for the abort
    // A terminate handler must not return, so the process ends here.
    std::abort();
}

} // namespace

TCvCrashReportOptions& TCvCrashHandler::Options()
{
    // Shared by Notify, NotifyUnknown and Install; SetCrashReportOptions rewrites it for each
    // reported error.
    static TCvCrashReportOptions options;
    return options;
}

int TCvCrashHandler::ErrorCount()
{
    return g_errorCount;
}

int TCvCrashHandler::ExceptionCount()
{
    return g_exceptionCount;
}

void TCvCrashHandler::ResetErrorCount()
{
    g_errorCount = 0;
    g_exceptionCount = 0;
    // Clearing the set also forgets which errors were reported, so a repeat counts as first again.
    const QMutexLocker lock(&g_reportedLock);
    g_reported.clear();
}

void TCvCrashHandler::SetDialog(DialogFunction dialog)
{
    g_dialog = std::move(dialog);
}

void TCvCrashHandler::HandleCurrentException() noexcept
{
    // throw; rethrows the exception being handled, so this method belongs inside a catch block.
    // The outer try absorbs failures of the handling itself, which keeps the noexcept promise.
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            Notify(error);
        } catch (...) {
            NotifyUnknown();
        }
    } catch (const std::exception& error) {
        toStandardError(QStringLiteral("The error handling itself failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        toStandardError(QStringLiteral("The error handling itself failed."));
    }
}

void TCvCrashHandler::Notify(const std::exception& error)
{
    ++g_exceptionCount;
    bool handled = false;
    CrashReportNotify(error, handled, Options());
    if (handled) {
        report(classNameOf(error), messageOf(error), TCvStackTrace::ThrowSite(&error), Options());
        return;
    }
    // An ignored exception is the user's business: it gets a plain message box on the
    // user-interface thread, and standard error elsewhere or while an error window is open.
    if (g_windowsOpen > 0 || !onUserInterfaceThread()) {
        toStandardError(messageOf(error));
        return;
    }
    const WindowOpen window;
    TCvPrompts::Instance().MessageDlg(messageOf(error), TMsgDlgType::mtError, mbOK);
}

void TCvCrashHandler::NotifyUnknown()
{
    ++g_exceptionCount;
    // An exception of no known class cannot be on the ignore list, so it is always reported.
    SetCrashReportOptions(Options());
    report(QStringLiteral("unknown"), QStringLiteral("The program met an unknown error."),
           TCvStackTrace::ThrowSite(nullptr), Options());
}

void TCvCrashHandler::StartFreezeWatch(int timeoutMs)
{
    // Install passes FreezeTimeoutSecs times 1000, which is 60000 milliseconds by default.
    TCvFreezeWatch::Start(timeoutMs, reportFreeze);
}

void TCvCrashHandler::StopFreezeWatch()
{
    TCvFreezeWatch::Stop();
}

void TCvCrashHandler::Install()
{
    const QString folder = TCvCrashReport::ReportFolder();
    // The report folder is made owner-only, since reports may hold screenshots and typed text; if
    // mkpath fails the permissions are left alone.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The terminate and signal handlers are installed before the options are set, and the options'
    // freeze settings then decide whether the watch starts.
    std::set_terminate(onTerminate);
    TCvFatalSignalRecord::InstallHandler(folder);
    TCvSystemSnapshot::RecordDisplayMode();
    SetCrashReportOptions(Options());
    if (Options().FreezeActivate)
        StartFreezeWatch(Options().FreezeTimeoutSecs * 1000);
}

void TCvCrashHandler::ReportPendingCrashes()
{
    const QString folder = TCvCrashReport::ReportFolder();
    // Each record that the fatal-signal handler left in the folder becomes a report; one that
    // cannot be loaded or saved stays in the folder.
    for (const QString& recordFile : TCvFatalSignalRecord::PendingFiles(folder)) {
        const QString kept = QStringLiteral("The record of an earlier crash stays in \"%1\": ").arg(recordFile);
        TCvFatalSignalRecord record;
        QString why;
        if (!record.Load(recordFile, why)) {
            toStandardError(kept + QStringLiteral("it cannot be read as one (") + why + QStringLiteral(")."));
            continue;
        }
        // A copy is used so that reporting old crashes leaves the shared Options as they were.
        TCvCrashReportOptions options = Options();
        SetCrashReportOptions(options);
        PendingReport pending{record.Report(), QString(), false, options};
        try {
            pending.file = pending.report.Save(folder, options.AddDateInFileName, options.ZipPassword);
        } catch (const Exception& error) {
            toStandardError(kept + QStringLiteral("its report could not be saved: ") + error.Message());
            continue;
        }
        // The record is removed only after its report is saved, so a failed save keeps the record;
        // a record that cannot be removed is still presented.
        if (!QFile::remove(recordFile))
            toStandardError(QStringLiteral("The record of an earlier crash, \"%1\", is reported as \"%2\" but "
                                           "could not be removed.")
                                .arg(recordFile, pending.file));
        // presentReport is called directly, so this method must run on the user-interface thread.
        presentReport(pending);
    }
}

void TCvCrashHandler::Uninstall()
{
    // Only the freeze watch stops; the terminate and signal handlers stay installed.
    StopFreezeWatch();
}

void InstallErrorRouting()
{
    InstallThrowRecording();
    // A null error stands for an exception of no known class.
    TCvErrorNotifier::SetHandler([](const std::exception* error) {
        if (error)
            TCvCrashHandler::Notify(*error);
        else
            TCvCrashHandler::NotifyUnknown();
    });
}
