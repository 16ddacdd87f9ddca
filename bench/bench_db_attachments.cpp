#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchRatio.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "dmAttachments.h"
#include "TestDatabase.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// Storing a 100 MB file as an attachment and reading it back, against cp of the same file; and the
// peak resident memory the store adds meanwhile, which must stay far below the file's size.
// PR_TEST_BACKEND chooses the back end.
namespace {

constexpr qint64 kFileSize = 100LL * 1024 * 1024;
constexpr double kMemoryTargetMB = 32.0;

std::unique_ptr<TTestDatabase> g_suite;
std::unique_ptr<TCvSQLDatabase> g_connection;
std::unique_ptr<QTemporaryDir> g_folder;
QString g_source;
double g_peakGrowthMB = -1;

using BenchMeasure::ResetPeakMemory;
using BenchMeasure::StatusKB;

void LayOut()
{
    g_suite = std::make_unique<TTestDatabase>();
    if (!g_suite->CreateSuite())
        throw EDatabaseError(g_suite->Error());
    g_connection = std::make_unique<TCvSQLDatabase>();
    g_connection->SetConnectString(g_suite->ConnectionString(QStringLiteral("PERMITS")));
    g_connection->Connect();
    g_folder = std::make_unique<QTemporaryDir>();
    g_source = g_folder->filePath(QStringLiteral("source.bin"));
    QFile file(g_source);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot write ") + g_source);
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qint64 written = 0; written < kFileSize; written += chunk.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
    }
}

void TearDown()
{
    g_connection.reset();
    g_suite.reset();
    g_folder.reset();
}

void BM_CopyWithCp(benchmark::State& state)
{
    const QString target = g_folder->filePath(QStringLiteral("cp-copy.bin"));
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), {g_source, target}) != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond);

void BM_StoreAndReadBack(benchmark::State& state)
{
    const QString target = g_folder->filePath(QStringLiteral("read-back.bin"));
    try {
        TdtmAttachments store;
        store.SetConnection(g_connection.get());
        store.SetTableName(QStringLiteral("Permit_Attachments"));
        store.SetAttachedToFKey(QStringLiteral("BenchOwner000000000001"));
        ResetPeakMemory();
        const qint64 baseKB = StatusKB("VmRSS");
        for (auto _ : state) {
            const QString key = store.CreateAttachmentRecord();
            store.LoadAttachmentFromFile(key, g_source);
            store.SaveAttachmentToFile(key, target);
            state.PauseTiming();
            if (QFile(target).size() != kFileSize)
                state.SkipWithError("The file read back has another size.");
            QFile::remove(target);
            g_connection->ExecSQL(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = ?"), {key});
            state.ResumeTiming();
        }
        g_peakGrowthMB = std::max(g_peakGrowthMB, double(StatusKB("VmHWM") - baseKB) / 1024.0);
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_StoreAndReadBack)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchRatio::ExpectRatio("BM_StoreAndReadBack", "BM_CopyWithCp", 2.0);
    int status = BenchRatio::RunDatabaseBenchmarks(argc, argv, &LayOut, &TearDown);
    const bool memoryOk = g_peakGrowthMB >= 0 && g_peakGrowthMB < kMemoryTargetMB;
    std::printf("peak resident memory growth BM_StoreAndReadBack = %.1f MB (target < %.0f MB) %s\n", g_peakGrowthMB,
                kMemoryTargetMB, memoryOk ? "ok" : "MISSED");
    if (!memoryOk && status == 0)
        status = 1;
    return status;
}
