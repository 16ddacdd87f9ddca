#pragma once

#include <functional>

namespace BenchRatio {

// The main of a benchmark program over a fresh database (PR_TEST_BACKEND chooses the back end):
// time zone as the program sets it, a Qt application for the SQL driver plugins, the database
// laid out by `layOut` (an Exception ends the program with 2), the benchmarks run five times, interleaved,
// with the ratios taken between medians, and `tearDown` before the application goes. State the
// targets before calling it. Returns the program's exit status.
// withWidgets: a QApplication, for benchmarks that draw text or make windows.
int RunDatabaseBenchmarks(int argc, char** argv, const std::function<void()>& layOut,
                          const std::function<void()>& tearDown, bool withWidgets = false);

} // namespace BenchRatio
