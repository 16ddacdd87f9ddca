/*
 * Collects targets registered before the run, runs Google Benchmark through a reporter that
 * forwards output to the usual display and records each benchmark's result by name, then checks
 * every ratio, growth and rate against those results. The three target lists are function-local
 * statics filled by the Expect and Report functions, so registration must happen before
 * RunAndReport. A target whose benchmarks did not run prints "not run" and does not count as
 * missed.
 */
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace BenchRatio {
namespace {

struct Ratio
{
    std::string name;
    std::string peer;
    double target;
    std::string counter; // empty: the time per iteration
};

struct Growth
{
    std::string label;
    std::string from;
    std::string to;
};

struct Rate
{
    std::string name;
    std::string unit;
    double target;
};

struct Measured
{
    double secondsPerIteration = 0;
    double itemsPerSecond = 0;
    std::map<std::string, double> counters;
};

std::vector<Ratio>& ratios()
{
    static std::vector<Ratio> list;
    return list;
}

std::vector<Rate>& rates()
{
    static std::vector<Rate> list;
    return list;
}

std::vector<Growth>& growths()
{
    static std::vector<Growth> list;
    return list;
}

// Passes everything on to the display the command line chose (--benchmark_format, colours) and
// keeps each benchmark's result for the target lines. With repetitions the median stands for it.
class RecordingReporter : public benchmark::BenchmarkReporter
{
public:
    explicit RecordingReporter(benchmark::BenchmarkReporter& display) : m_display(display) {}

    std::map<std::string, Measured> measured;

    bool ReportContext(const Context& context) override { return m_display.ReportContext(context); }
    void Finalize() override { m_display.Finalize(); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        m_display.ReportRuns(runs);
        // Runs with errors are skipped, and of the aggregates only the median is kept. Entries are
        // keyed by run name, so a later kept run of the same name replaces an earlier one.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            Measured result;
            // The adjusted real time is in the run's time unit; dividing by that unit's multiplier
            // gives seconds, so 2.5 reported in milliseconds becomes 0.0025.
            result.secondsPerIteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Without an items_per_second counter the rate stays 0.
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                result.itemsPerSecond = items->second.value;
            for (const auto& [counterName, counter] : run.counters)
                result.counters[counterName] = counter.value;
            measured[run.run_name.str()] = result;
        }
    }

private:
    benchmark::BenchmarkReporter& m_display;
};

const Measured* find(const std::map<std::string, Measured>& measured, const std::string& name)
{
    const auto found = measured.find(name);
    return found == measured.end() ? nullptr : &found->second;
}

// The time per iteration, or the counter when one is named; negative when not measured.
double valueOf(const Measured* measured, const std::string& counter)
{
    // -1 marks a missing result or counter, which callers print as not run.
    if (!measured)
        return -1;
    if (counter.empty())
        return measured->secondsPerIteration;
    const auto found = measured->counters.find(counter);
    return found == measured->counters.end() ? -1 : found->second;
}

} // namespace

void ExpectRatio(const std::string& name, const std::string& peer, double target)
{
    ratios().push_back({name, peer, target, {}});
}

void ExpectCounterRatio(const std::string& name, const std::string& peer, const std::string& counter, double target)
{
    ratios().push_back({name, peer, target, counter});
}

void ReportGrowth(const std::string& label, const std::string& from, const std::string& to)
{
    growths().push_back({label, from, to});
}

void ExpectRate(const std::string& name, const std::string& unit, double target)
{
    rates().push_back({name, unit, target});
}

int RunAndReport(int argc, char** argv)
{
    // Initialize removes the options the library recognises from argv; anything left is reported
    // and gives exit status 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    // The default display belongs to the library.
    RecordingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool missed = false;
    std::printf("\n");
    for (const Ratio& ratio : ratios()) {
        const double name = valueOf(find(reporter.measured, ratio.name), ratio.counter);
        const double peer = valueOf(find(reporter.measured, ratio.peer), ratio.counter);
        const std::string what = ratio.counter.empty() ? std::string() : " [" + ratio.counter + "]";
        // A zero or missing peer counts as not run, which also keeps the division from being by
        // zero. Times of 12.1 ms against 10 ms give 1.21, ok for a target of 2.00.
        if (name < 0 || peer <= 0) {
            std::printf("ratio %s/%s%s: not run\n", ratio.name.c_str(), ratio.peer.c_str(), what.c_str());
            continue;
        }
        const double value = name / peer;
        const bool ok = value <= ratio.target;
        missed = missed || !ok;
        std::printf("ratio %s/%s%s = %.2f (target \u2264 %.2f) %s\n", ratio.name.c_str(), ratio.peer.c_str(),
                    what.c_str(), value, ratio.target, ok ? "ok" : "MISSED");
    }
    for (const Growth& growth : growths()) {
        const double from = valueOf(find(reporter.measured, growth.from), {});
        const double to = valueOf(find(reporter.measured, growth.to), {});
        // Growth has no target and never sets missed; `from` must be positive because it is the
        // divisor, `to` only measured.
        if (from <= 0 || to < 0)
            std::printf("growth %s: not run\n", growth.label.c_str());
        else
            std::printf("growth %s: %.2fx (%s %.2f ms -> %s %.2f ms)\n", growth.label.c_str(), to / from,
                        growth.from.c_str(), from * 1e3, growth.to.c_str(), to * 1e3);
    }
    for (const Rate& rate : rates()) {
        const Measured* name = find(reporter.measured, rate.name);
        if (!name) {
            std::printf("rate %s: not run\n", rate.name.c_str());
            continue;
        }
        // A rate whose benchmark ran but reported no items has 0 items a second and so misses any
        // positive target.
        const bool ok = name->itemsPerSecond >= rate.target;
        missed = missed || !ok;
        std::printf("rate %s = %.0f %s/s (target \u2265 %.0f) %s\n", rate.name.c_str(), name->itemsPerSecond,
                    rate.unit.c_str(), rate.target, ok ? "ok" : "MISSED");
    }
    std::fflush(stdout);
    // 1 when any ratio or rate missed; targets that did not run leave the status at 0.
    return missed ? 1 : 0;
}

} // namespace BenchRatio
