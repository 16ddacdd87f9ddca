// The program's entry: the splash, the five announced start-up steps, the message loop.
#include "CvApplication.h"
#include "CvApplicationInfo.h"
#include "CvClock.h"
#include "CvCrashHandler.h"
#include "CvGuiApplication.h"
#include "CvHtmlHelp.h"
#include "CvRowStore.h"
#include "CvRunHandler.h"
#include "CvWidgetServices.h"
#include "StartupSequence.h"
#include "SuiteRoutines.h"

int main(int argc, char* argv[])
{
    TCvClock::ReadTimeZoneOnce(); // lists convert thousands of dates
    TCvRowStore::KeepFreedMemoryForReuse();
    TCvGuiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Permits"));
    QApplication::setApplicationVersion(QStringLiteral(PR_VERSION_STRING));
    InstallUiServices();
    InstallErrorRouting();
    TSuiteRoutines::RegisterAll();
    TCvCrashHandler::Install();
    TCvHtmlHelp::Install();
    TCvCrashHandler::ReportPendingCrashes();
    TCvApplicationInfo::CreateGlobal();
    int exitCode = 0;
    try {
        exitCode = TStartupSequence().Run();
    } catch (...) {
        // A start refused in plain words (a server without TLS, a refused certificate, a full
        // server) is the administrator's to act on, not a fault of the program to report.
        ShowOrReportCurrentException();
        exitCode = 1;
    }
    TCvCrashHandler::Uninstall();
    TCvApplication::DestroyOwned();
    TCvApplicationInfo::FreeGlobal();
    TCvHtmlHelp::Uninstall();
    return exitCode;
}
