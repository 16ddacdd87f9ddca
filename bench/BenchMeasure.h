#pragma once

#include <QString>

// What the benchmark programs share beyond timing: the register's size and resident memory.
namespace BenchMeasure {

// The number of permits to lay out: PR_BENCH_PERMITS when set (up to 1,000,000), else `fallback`.
int PermitCount(int fallback);

// A register's size as the growth lines print it: "10k", "1M".
QString SizeLabel(int count);

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 StatusKB(const char* name);

// Starts a new peak of resident memory at what is resident now.
void ResetPeakMemory();

} // namespace BenchMeasure
