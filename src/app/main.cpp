// The program's entry: the splash, the five announced start-up steps, the message loop.
#include "CvApplication.h"
#include "CvApplicationInfo.h"
#include "CvClock.h"
#include "CvCrashHandler.h"
#include "CvHtmlHelp.h"
#include "StartupSequence.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    TCvClock::ReadTimeZoneOnce(); // lists convert thousands of dates
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Permits"));
    QApplication::setApplicationVersion(QStringLiteral(PR_VERSION_STRING));
    TCvCrashHandler::Install();
    TCvHtmlHelp::Install();
    TCvApplicationInfo::CreateGlobal();
    int exitCode = 0;
    try {
        exitCode = TStartupSequence().Run();
    } catch (const std::exception& error) {
        TCvCrashHandler::Notify(error);
        exitCode = 1;
    } catch (...) {
        TCvCrashHandler::NotifyUnknown();
        exitCode = 1;
    }
    TCvApplication::DestroyOwned();
    TCvApplicationInfo::FreeGlobal();
    TCvHtmlHelp::Uninstall();
    return exitCode;
}
