#include "BenchDatabaseProgram.h"

#include "BenchRatio.h"
#include "CvClock.h"
#include "CvCrashHandler.h"
#include "CvExceptions.h"
#include "CvRowStore.h"
#include "CvWidgetServices.h"
#include "SuiteRoutines.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

#include <cstdio>
#include <vector>

namespace BenchRatio {

int RunDatabaseBenchmarks(int argc, char** argv, const std::function<void()>& layOut,
                          const std::function<void()>& tearDown, bool withWidgets)
{
    TCvClock::ReadTimeZoneOnce(); // as the program does: dates convert without a file check each
    TCvRowStore::KeepFreedMemoryForReuse();
    const std::unique_ptr<QCoreApplication> app =
        withWidgets ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // What the program's main installs.
    if (withWidgets) {
        InstallUiServices();
        InstallErrorRouting();
    }
    TSuiteRoutines::RegisterAll();
    std::printf("back end: %s\n", qPrintable(TTestDatabase::BackendName()));
    try {
        layOut();
    } catch (const Exception& error) {
        std::fprintf(stderr, "Cannot lay out the benchmark database: %s\n", qPrintable(error.Message()));
        return 2;
    }
    // Database timings wander with the machine's other work: each ratio is taken between medians of
    // five runs, the runs of a benchmark and its peer interleaved so both meet the same spells of
    // load. Options given on the command line come later and win.
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions, interleaved, aggregatesOnly});
    const int status = RunAndReport(static_cast<int>(arguments.size()), arguments.data());
    tearDown();
    return status;
}

} // namespace BenchRatio
