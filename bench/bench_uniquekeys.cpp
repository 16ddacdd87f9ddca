#include "BenchRatio.h"
#include "CvUniqueID.h"

#include <benchmark/benchmark.h>
#include <QUuid>

namespace {
// The bare peer: the GUID alone, which every key costs at least.
void BM_CreateUuid(benchmark::State& state)
{
    for (auto _ : state) {
        QUuid guid = QUuid::createUuid();
        benchmark::DoNotOptimize(guid);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateUuid);

void BM_NewUniqueKey(benchmark::State& state)
{
    for (auto _ : state) {
        QString key = NewUniqueKey();
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewUniqueKey);

// For comparison: the same key through the braced registry text and its hex digits.
void BM_UniqueKeyThroughText(benchmark::State& state)
{
    for (auto _ : state) {
        QString key = HexToKey64(HexDigitsOnly(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()));
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UniqueKeyThroughText);
} // namespace

int main(int argc, char** argv)
{
    BenchRatio::ExpectRatio("BM_NewUniqueKey", "BM_CreateUuid", 2.0);
    BenchRatio::ExpectRate("BM_NewUniqueKey", "keys", 1'000'000);
    return BenchRatio::RunAndReport(argc, argv);
}
