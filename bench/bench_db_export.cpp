#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchRatio.h"
#include "CvCsvExport.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// Exporting 100,000 permits (PR_BENCH_PERMITS, up to 1,000,000) as the main window does (the export
// query over the permits of the user's types in the list's order, its 20 columns written as CSV),
// against the same statement read forward only and written field by field as a database's own CSV
// output does. On PostgreSQL also against psql's \copy of the same statement. The exporter's peak
// memory beyond what was resident before it is the counter peak_MB (below 32 MB at any size).
// Afterwards its file is compared byte for byte with the one written from the whole result held in
// memory; a difference fails the program. PR_TEST_BACKEND chooses the back end.
namespace {

const int kPermitCount = BenchMeasure::PermitCount(100'000);
const QString kTypeFilter = QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') ");
const QString kOrderBy = QStringLiteral("LName, FName, MName, Title, PermitNo");

class ExportDatabase
{
public:
    ExportDatabase()
    {
        if (!m_data.Create())
            throw EDatabaseError(m_data.Error());
        dtmPermits = new TdtmPermits;
        // The same statements lay the permits out on both back ends, 100,000 at a time (each within
        // the command time-out); a tenth of the holders have a current address with a phone.
        constexpr int kChunk = 100'000;
        for (int first = 1; first <= kPermitCount; first += kChunk) {
            const QString numbers =
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ")
                    .arg(first)
                    .arg(std::min(first + kChunk - 1, kPermitCount));
            m_data.Exec(QStringLiteral("PERMITS"),
                        numbers +
                            QStringLiteral(
                                "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, FNAME, "
                                "MNAME, TITLE, STATENO, AGENCYNO, MNINO) SELECT 'K' || i, 'XY26PMT' || i, "
                                "CASE i % 5 WHEN 0 THEN 'AD' WHEN 1 THEN 'BI' WHEN 2 THEN 'CH' WHEN 3 THEN 'TC' "
                                "ELSE 'WP' END, i % 5, CASE i % 7 WHEN 0 THEN 'O''NEIL' WHEN 1 THEN 'SMITH, JR' "
                                "ELSE 'JOHNSON' || (i % 300) END, 'ANN' || (i % 40), 'Q', NULL, '00' || i, 'AG' || i, "
                                "'MNI' || (i % 10000) FROM n"));
        }
        m_data.Exec(
            QStringLiteral("MNI"),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                "INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE) SELECT 'P' || i, 'MNI' || i, '555-' || i FROM n"));
        m_data.Exec(
            QStringLiteral("MNI"),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                           "INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, STREET, CITY, STATE, ZIP, FKPHONENUM, "
                           "CURRENTADD) SELECT 'A' || i, 'MNI' || i, '' || i, 'MAIN \"A\" ST', 'SPRINGFIELD', 'IL', "
                           "'06' || i, 'P' || i, 1 FROM n"));
        // Plans as in a database in use, statistics gathered rather than left to the server's own
        // timing (SQLite's connection attaches MNI; PostgreSQL holds it as a schema of one database).
        m_data.Exec(QStringLiteral("PERMITS"), QStringLiteral("ANALYZE"));
    }
    ~ExportDatabase() { TPermitModules::Destroy(); }

    // The export query as the main window prepares it.
    static TCvMSQuery* OpenExport()
    {
        TCvMSQuery* exportQuery = dtmPermits->qryExport();
        exportQuery->Close();
        exportQuery->SQL().last() = QStringLiteral("1 = 1") + kTypeFilter;
        exportQuery->SetOrderBy(kOrderBy);
        return exportQuery;
    }

    QString File() const { return m_folder.filePath(QStringLiteral("PermitData.csv")); }

private:
    TLoginTestData m_data;
    QTemporaryDir m_folder;
};

std::unique_ptr<ExportDatabase> g_database;
double g_peakMB = -1; // the exporter's largest peak over the runs
constexpr double kPeakTargetMB = 32;

void BM_ExportPermits(benchmark::State& state)
{
    TCvCsvExporter exporter;
    exporter.Columns() = TfrmPermitMain::ExportColumns();
    // The progress bar moves: a count first, then steps up to it.
    int steps = 0;
    int lastDone = -1;
    bool backwards = false;
    exporter.OnProgress = [&](int done, int rowCount) {
        backwards = backwards || done < lastDone || rowCount != kPermitCount;
        lastDone = done;
        ++steps;
        return true;
    };
    int rows = 0;
    double peakMB = 0;
    try {
        for (auto _ : state) {
            steps = 0;
            lastDone = -1;
            BenchMeasure::ResetPeakMemory();
            const qint64 baseKB = BenchMeasure::StatusKB("VmRSS");
            rows = exporter.Export(ExportDatabase::OpenExport(), g_database->File());
            peakMB = std::max(peakMB, double(BenchMeasure::StatusKB("VmHWM") - baseKB) / 1024.0);
        }
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
        return;
    }
    if (rows != kPermitCount)
        state.SkipWithError("not every permit was exported");
    else if (backwards || lastDone != kPermitCount || steps < kPermitCount / 1000)
        state.SkipWithError("the progress bar did not move steadily to its end");
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["peak_MB"] = peakMB;
    g_peakMB = std::max(g_peakMB, peakMB);
}
BENCHMARK(BM_ExportPermits)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the progress bar waits for before the first row: the count of the rows the export reads.
void BM_ExportCount(benchmark::State& state)
{
    int rows = 0;
    try {
        for (auto _ : state)
            rows = ExportDatabase::OpenExport()->CountRows();
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
        return;
    }
    if (rows != kPermitCount)
        state.SkipWithError("the count is not the number of permits");
}
BENCHMARK(BM_ExportCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare peer: the statement read forward only, each field written as text, quoted when it holds
// a separator or a quote.
void BM_ExportPermitsBare(benchmark::State& state)
{
    QString sql;
    try {
        sql = ExportDatabase::OpenExport()->FinalSQL();
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
        return;
    }
    QSqlDatabase& db = dtmPermits->dbPermits()->Db();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(sql)) {
            state.SkipWithError(query.lastError().text().toStdString().c_str());
            return;
        }
        QFile file(g_database->File());
        file.open(QIODevice::WriteOnly);
        const int fields = query.record().count();
        QByteArray buffer;
        rows = 0;
        while (query.next()) {
            for (int i = 0; i < fields; ++i) {
                if (i > 0)
                    buffer += ',';
                const QByteArray text = query.value(i).toString().toUtf8();
                if (text.contains(',') || text.contains('"') || text.contains('\n')) {
                    QByteArray doubled = text;
                    buffer += '"' + doubled.replace("\"", "\"\"") + '"';
                } else {
                    buffer += text;
                }
            }
            buffer += "\r\n";
            if (buffer.size() > (1 << 20)) {
                file.write(buffer);
                buffer.clear();
            }
            ++rows;
        }
        file.write(buffer);
    }
    if (rows != kPermitCount)
        state.SkipWithError("the bare query read another number of rows");
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ExportPermitsBare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The database's own CSV output: psql's \copy of the same statement into a file.
void BM_ExportPermitsPsqlCopy(benchmark::State& state)
{
    const QSqlDatabase& db = dtmPermits->dbPermits()->Db();
    if (db.driverName() != QLatin1String("QPSQL")) {
        state.SkipWithError("psql serves PostgreSQL only");
        return;
    }
    QString sql;
    try {
        sql = ExportDatabase::OpenExport()->FinalSQL();
    } catch (const Exception& error) {
        state.SkipWithError(error.Message().toStdString().c_str());
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), db.password());
    const QStringList arguments{QStringLiteral("-X"),
                                QStringLiteral("-q"),
                                QStringLiteral("-h"),
                                db.hostName(),
                                QStringLiteral("-p"),
                                QString::number(db.port()),
                                QStringLiteral("-U"),
                                db.userName(),
                                QStringLiteral("-d"),
                                db.databaseName(),
                                QStringLiteral("-c"),
                                QStringLiteral("SET search_path TO permits, public"),
                                QStringLiteral("-c"),
                                QStringLiteral("\\copy (") + QString(sql).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                                    QStringLiteral(") TO '") + g_database->File() + QStringLiteral("' CSV")};
    for (auto _ : state) {
        QProcess psql;
        psql.setProcessEnvironment(environment);
        psql.start(QStringLiteral("psql"), arguments);
        if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
            state.SkipWithError(psql.readAllStandardError().toStdString().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPermitCount);
}
BENCHMARK(BM_ExportPermitsPsqlCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file the exporter writes as it reads must be the file written from the whole result held in
// memory (the query opened, every row formatted as the exporter formats a value). Returns false
// and says where they part when they differ.
bool SameAsWholeResult()
{
    try {
        TCvCsvExporter exporter;
        exporter.Columns() = TfrmPermitMain::ExportColumns();
        const int rows = exporter.Export(ExportDatabase::OpenExport(), g_database->File());

        const QString wholeName = g_database->File() + QStringLiteral(".whole");
        QFile whole(wholeName);
        if (!whole.open(QIODevice::WriteOnly))
            throw EInOutError(whole.errorString());
        TCvMSQuery* query = ExportDatabase::OpenExport();
        query->Open();
        QStringList fields;
        for (const TCvExportColumn& column : std::as_const(exporter.Columns()))
            fields << TCvCsvExporter::FormatValue(column.Title);
        whole.write((fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
        for (query->First(); !query->Eof(); query->Next()) {
            fields.clear();
            for (const TCvExportColumn& column : std::as_const(exporter.Columns()))
                fields << TCvCsvExporter::FormatValue(query->FieldByName(column.FieldName).Value());
            whole.write((fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
        }
        const int wholeRows = query->RecordCount();
        query->Close();
        whole.close();

        QFile streamed(g_database->File());
        if (!streamed.open(QIODevice::ReadOnly) || !whole.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("cannot read the files back"));
        qint64 offset = 0;
        for (;;) {
            const QByteArray a = streamed.read(1 << 20);
            const QByteArray b = whole.read(1 << 20);
            const qsizetype common = std::min(a.size(), b.size());
            const auto [differs, _] = std::mismatch(a.cbegin(), a.cbegin() + common, b.cbegin());
            if (differs != a.cbegin() + common || a.size() != b.size()) {
                std::printf("export file: differs from the whole-result export at byte %lld\n",
                            static_cast<long long>(offset + (differs - a.cbegin())));
                return false;
            }
            offset += a.size();
            if (a.isEmpty())
                break;
        }
        QFile::remove(wholeName);
        std::printf("export file: %lld bytes, %d rows, byte for byte the whole-result export's (%d rows)\n",
                    static_cast<long long>(offset), rows, wholeRows);
        return rows == wholeRows;
    } catch (const Exception& error) {
        std::printf("export file: not compared: %s\n", qPrintable(error.Message()));
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto timed = [](const char* name) { return std::string(name) + "/real_time"; };
    // At least 0.7 times the bare peer's throughput.
    BenchRatio::ExpectRatio(timed("BM_ExportPermits"), timed("BM_ExportPermitsBare"), 1.0 / 0.7);
    bool identical = false;
    const int status = BenchRatio::RunDatabaseBenchmarks(
        argc, argv, [] { g_database = std::make_unique<ExportDatabase>(); },
        [&identical] {
            identical = SameAsWholeResult();
            g_database.reset();
        });
    if (g_peakMB >= 0)
        std::printf("peak memory of BM_ExportPermits = %.1f MB (target < %.0f MB) %s\n", g_peakMB, kPeakTargetMB,
                    g_peakMB < kPeakTargetMB ? "ok" : "MISSED");
    const bool memoryOk = g_peakMB < kPeakTargetMB;
    return identical && memoryOk ? status : 1;
}
