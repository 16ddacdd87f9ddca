/*
 * Benchmarks storing a 100 MB pseudo-random file as an attachment and reading it back, against a
 * bare durable copy of the same bytes, and checks the store's peak resident memory growth. LayOut
 * builds the suite database, the connection, a temporary folder and the source file before any
 * benchmark runs; TearDown releases them afterwards. BM_DurableCopy copies through fsynced files
 * on SQLite and through libpq large objects on PostgreSQL. BM_StoreAndReadBack goes through
 * TdtmAttachments and records its memory growth in g_peakGrowthMB, which main checks against the
 * target once the benchmarks finish.
 */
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
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>
#include <memory>
#include <unistd.h>
#include <vector>

// Storing a 100 MB file as an attachment and reading it back, against the same bytes made durable
// and read back with nothing of the program between; and the peak resident memory the store adds
// meanwhile, which must stay far below the file's size. PR_TEST_BACKEND chooses the back end.
namespace {

// Both benchmarks compare the read-back file's size with this exact count, 104,857,600 bytes.
constexpr qint64 kFileSize = 100LL * 1024 * 1024;
// The store's peak resident growth must stay below this, under a third of the file's 100 MB.
constexpr double kMemoryTargetMB = 32.0;

std::unique_ptr<TTestDatabase> g_suite;
std::unique_ptr<TCvSQLDatabase> g_connection;
std::unique_ptr<QTemporaryDir> g_folder;
QString g_source;
// A negative value means never measured, and main treats it as a miss, so a skipped store
// benchmark fails the memory check.
double g_peakGrowthMB = -1;

using BenchMeasure::ResetPeakMemory;
using BenchMeasure::StatusKB;

// The source is built from 1 MB chunks of pseudo-random words; the fixed seed 7 gives every run
// the same bytes.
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
    // 100 chunks of 1,048,576 bytes make exactly kFileSize; fillRange counts quint32 words, so
    // each chunk takes 262,144 of them.
    for (qint64 written = 0; written < kFileSize; written += chunk.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        file.write(chunk);
    }
}

// The connection is dropped before the suite it connects to; dropping the folder last deletes the
// source with it.
void TearDown()
{
    g_connection.reset();
    g_suite.reset();
    g_folder.reset();
}

// A file of the folder written from chunks and fsynced before it counts as written, as a
// QSaveFile's commit does.
class TDurableFile
{
public:
    // O_TRUNC makes every copy start empty, O_NOFOLLOW refuses a symbolic link at the path, and
    // 0600 leaves the file to its owner.
    explicit TDurableFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (m_fd < 0)
            throw Exception(QStringLiteral("Cannot write ") + path);
    }
    ~TDurableFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void Write(const char* data, qint64 size)
    {
        // write may take fewer bytes than asked, so the loop resumes at the offset reached; a zero
        // or negative return throws instead of looping forever.
        for (qint64 done = 0; done < size;) {
            const ssize_t written = ::write(m_fd, data + done, size_t(size - done));
            if (written <= 0)
                throw Exception(QStringLiteral("A durable copy could not be written."));
            done += written;
        }
    }
    void Commit()
    {
        // fsync comes before close so the bytes reach the disk before the copy counts as written;
        // setting m_fd to -1 stops the destructor from closing it a second time.
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0)
            throw Exception(QStringLiteral("A durable copy could not be synced."));
        m_fd = -1;
    }

private:
    int m_fd;
};

// Calls chunk(data, size) for each chunk of the source file, in the store's chunk size.
template <class Chunk> void ReadSource(const QString& path, Chunk chunk)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read ") + path);
    // Reading in TdtmAttachments::ChunkSize pieces makes the bare peer move data in the same sizes
    // as the store; the last piece may be shorter.
    QByteArray buffer(TdtmAttachments::ChunkSize, Qt::Uninitialized);
    for (qint64 read; (read = source.read(buffer.data(), buffer.size())) > 0;)
        chunk(buffer.constData(), read);
}

void CopyDurably(const QString& from, const QString& to)
{
    TDurableFile target(to);
    ReadSource(from, [&](const char* data, qint64 size) { target.Write(data, size); });
    target.Commit();
}

PGconn* Libpq(TCvSQLDatabase& connection)
{
    // The QVariant holds the driver's PGconn pointer, so constData points at that pointer and is
    // dereferenced once; either spelling of the type name is accepted.
    const QVariant handle = connection.Db().driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        throw EDatabaseError(QStringLiteral("The connection is not an open PostgreSQL database."));
    return *static_cast<PGconn* const*>(handle.constData());
}

void Run(PGconn* pg, const char* sql)
{
    // The deleter frees the result on every path, the throw included.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(pg, sql), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(pg)));
}

// The source written to a new large object through libpq on the benchmark's own connection and
// committed; the object's id.
Oid WriteLargeObject(PGconn* pg, const QString& from)
{
    // Large-object descriptors are valid only inside a transaction, hence the BEGIN before
    // lo_creat and the COMMIT after lo_close.
    Run(pg, "BEGIN");
    const Oid object = lo_creat(pg, INV_READ | INV_WRITE);
    // lo_open is tried only on a valid oid, so both failures share the single fd < 0 error path.
    const int fd = object == InvalidOid ? -1 : lo_open(pg, object, INV_WRITE);
    if (fd < 0)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(pg)));
    ReadSource(from, [&](const char* data, qint64 size) {
        if (lo_write(pg, fd, data, size_t(size)) != int(size))
            throw EDatabaseError(QString::fromUtf8(PQerrorMessage(pg)));
    });
    lo_close(pg, fd);
    Run(pg, "COMMIT");
    return object;
}

void ReadLargeObject(PGconn* pg, Oid object, const QString& to)
{
    TDurableFile target(to);
    Run(pg, "BEGIN");
    const int fd = lo_open(pg, object, INV_READ);
    if (fd < 0)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(pg)));
    std::vector<char> buffer(TdtmAttachments::ChunkSize);
    // lo_read returns 0 at the end of the object, which ends the loop.
    for (int read; (read = lo_read(pg, fd, buffer.data(), buffer.size())) > 0;)
        target.Write(buffer.data(), read);
    lo_close(pg, fd);
    Run(pg, "COMMIT");
    // The file is synced after the transaction ends, so the sync is still part of the timed work.
    target.Commit();
}

// The bare peer of storing and reading back: the same bytes made durable and read back into a
// synced file, on SQLite through a file of their own, on PostgreSQL through a large object
// written and read with libpq alone.
void BM_DurableCopy(benchmark::State& state)
{
    const QString stored = g_folder->filePath(QStringLiteral("durable-copy.bin"));
    const QString target = g_folder->filePath(QStringLiteral("durable-read-back.bin"));
    try {
        const bool postgres = TTestDatabase::Backend() == TCvProvider::PostgreSQL;
        PGconn* pg = postgres ? Libpq(*g_connection) : nullptr;
        for (auto _ : state) {
            Oid object = InvalidOid;
            if (postgres) {
                object = WriteLargeObject(pg, g_source);
                ReadLargeObject(pg, object, target);
            } else {
                CopyDurably(g_source, stored);
                CopyDurably(stored, target);
            }
            // The size check, lo_unlink and file removals are left out of the timing; unlinking
            // stops large objects from piling up, one per iteration.
            state.PauseTiming();
            if (QFile(target).size() != kFileSize)
                state.SkipWithError("The copy read back has another size.");
            if (object != InvalidOid)
                lo_unlink(pg, object);
            QFile::remove(stored);
            QFile::remove(target);
            state.ResumeTiming();
        }
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
    }
    // Bytes processed is iterations times 104,857,600, so the library reports throughput per
    // second.
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_DurableCopy)->Unit(benchmark::kMillisecond);

void BM_StoreAndReadBack(benchmark::State& state)
{
    const QString target = g_folder->filePath(QStringLiteral("read-back.bin"));
    try {
        TdtmAttachments store;
        store.SetConnection(g_connection.get());
        store.SetTableName(QStringLiteral("Permit_Attachments"));
        store.SetAttachedToFKey(QStringLiteral("BenchOwner000000000001"));
        ResetPeakMemory();
        // Growth is VmHWM minus this baseline, in KB; for example, a base of 60,000 KB and a
        // high-water mark of 80,480 KB give 20.0 MB.
        const qint64 baseKB = StatusKB("VmRSS");
        for (auto _ : state) {
            const QString key = store.CreateAttachmentRecord();
            store.LoadAttachmentFromFile(key, g_source);
            store.SaveAttachmentToFile(key, target);
            state.PauseTiming();
            if (QFile(target).size() != kFileSize)
                state.SkipWithError("The file read back has another size.");
            QFile::remove(target);
            // Deleting the row keeps the table from gaining 100 MB for each iteration, and the
            // delete is not timed.
            g_connection->ExecSQL(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = ?"), {key});
            state.ResumeTiming();
        }
        // The maximum is kept because the benchmark function can run several times while the
        // library settles on an iteration count.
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
    // The store may take at most twice the bare durable copy's time.
    BenchRatio::ExpectRatio("BM_StoreAndReadBack", "BM_DurableCopy", 2.0);
    int status = BenchRatio::RunDatabaseBenchmarks(argc, argv, &LayOut, &TearDown);
    // Growth of 31.9 MB passes, 32.0 MB misses, and -1 misses.
    const bool memoryOk = g_peakGrowthMB >= 0 && g_peakGrowthMB < kMemoryTargetMB;
    std::printf("peak resident memory growth BM_StoreAndReadBack = %.1f MB (target < %.0f MB) %s\n", g_peakGrowthMB,
                kMemoryTargetMB, memoryOk ? "ok" : "MISSED");
    // A memory miss turns success into 1 but leaves a nonzero benchmark status as it is.
    if (!memoryOk && status == 0)
        status = 1;
    return status;
}
