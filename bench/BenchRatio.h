#pragma once

#include <string>

// Shared main of the benchmark programs. Each program states its targets, then runs its
// benchmarks; afterwards one line per target tells how the run compares, for example
//   ratio BM_NewUniqueKey/BM_CreateUuid = 1.21 (target ≤ 2.00) ok
// and the exit status is 1 when a target was missed. Times are wall-clock time per iteration.
namespace BenchRatio {

// The time of `name` divided by the time of its bare peer `peer` must stay at most `target`.
void ExpectRatio(const std::string& name, const std::string& peer, double target);

// As ExpectRatio, for a counter both report (State::counters, e.g. resident memory).
void ExpectCounterRatio(const std::string& name, const std::string& peer, const std::string& counter, double target);

// Prints how the time of `to` compares with that of `from`, with no target, for example
//   growth name search 10k->1M: 1.40x
void ReportGrowth(const std::string& label, const std::string& from, const std::string& to);

// `name` must handle at least `target` items a second; it reports its items with
// State::SetItemsProcessed, and `unit` names them in the printed line ("keys").
void ExpectRate(const std::string& name, const std::string& unit, double target);

// Runs the benchmarks chosen on the command line (--benchmark_filter and the other options of
// Google Benchmark) and prints the target lines. Returns the program's exit status.
int RunAndReport(int argc, char** argv);

} // namespace BenchRatio
