// Ends on a fatal signal with the crash handler installed, as the program would.
// Arguments: the program file name to take and the report folder.
#include "CvCrashHandler.h"
#include "CvCrashReport.h"
#include "CvSystemInfo.h"
#include "CvWidgetServices.h"

#include <csignal>
#include <cstdio>
#include <QApplication>

[[gnu::noinline]] void crashOnPurpose()
{
    std::raise(SIGSEGV);
    std::puts("still running"); // keeps the call above from being the function's tail
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallUiServices();
    InstallErrorRouting();
    if (argc < 3)
        return 2;
    TCvSystemInfo::SetProgramFileName(QString::fromLocal8Bit(argv[1]));
    TCvCrashReport::SetReportFolder(QString::fromLocal8Bit(argv[2]));
    TCvCrashHandler::Install();
    crashOnPurpose();
    return 0;
}
