#pragma once

#include <QtGlobal>

// What the benchmark programs share beyond timing: the register's size and resident memory.
namespace BenchMeasure {

// The number of permits to lay out: PR_BENCH_PERMITS when set (up to 1,000,000), else `fallback`.
int PermitCount(int fallback);

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 StatusKB(const char* name);

// Starts a new peak of resident memory at what is resident now.
void ResetPeakMemory();

} // namespace BenchMeasure
