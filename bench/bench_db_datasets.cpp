#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchRatio.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "TestDatabase.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// The data-set engine against bare QSqlQuery work on the same connection: walking a large result
// (100,000 rows, PR_BENCH_PERMITS up to 1,000,000), and taking and releasing a record lock.
// PR_TEST_BACKEND chooses the back end.
namespace {

const int kRowCount = BenchMeasure::PermitCount(100'000);
const QString kColumns = QStringLiteral("UniqueKey, Name, Street, City, Notes, Amount, Issued");

// One fresh suite database per run, with the walked table filled once and an empty table of the
// same shape for the bare inserts.
class BenchDatabase
{
public:
    // Raises Exception when the database cannot be laid out.
    BenchDatabase()
    {
        if (!m_suite.CreateSuite())
            throw EDatabaseError(m_suite.Error());
        m_connection.SetConnectString(m_suite.ConnectionString(QStringLiteral("PERMITS")));
        m_connection.Connect();
        const TCvSqlDialect dialect(TTestDatabase::Backend());
        for (const QString& table : {QStringLiteral("BenchRows"), QStringLiteral("BenchScratch")})
            m_connection.ExecSQL(dialect.ExpandTypes(QStringLiteral("CREATE TABLE ") + table +
                                                     QStringLiteral(" (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                                    "Name %TEXT%, Street %TEXT%, City %TEXT%, "
                                                                    "Notes %TEXT%, Amount %INT%, Issued %DATETIME%)")));
        Fill();
    }

    TCvSQLDatabase& Connection() { return m_connection; }
    QString FirstKey() const { return m_firstKey; }

    // The values of one row; only the key and the number change from row to row.
    static QVariantList RowValues(const QString& key, int number)
    {
        return {key,
                QStringLiteral("Applicant %1").arg(number),
                QStringLiteral("%1 North Main Street").arg(number % 9000 + 100),
                number % 2 ? QStringLiteral("Springfield") : QStringLiteral("Riverside"),
                QStringLiteral("Permit issued after inspection of the site; fees paid in full."),
                number,
                TCvSqlDialect::ToDatabase(QDateTime(QDate(2024, 1, 1).addDays(number % 700), QTime(9, 30)))};
    }

private:
    // 100,000 rows a statement, the same on both back ends; only the key and the number change
    // from row to row, as in RowValues.
    void Fill()
    {
        constexpr int kChunk = 100'000;
        for (int first = 0; first < kRowCount; first += kChunk) {
            QSqlQuery insert(m_connection.Db());
            const QString numbers =
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) ")
                    .arg(first)
                    .arg(std::min(first + kChunk, kRowCount) - 1);
            if (!insert.prepare(numbers + QStringLiteral("INSERT INTO BenchRows (") + kColumns +
                                QStringLiteral(") SELECT 'K' || i, 'Applicant ' || i, (i % 9000 + 100) || ' North Main "
                                               "Street', CASE WHEN i % 2 = 1 THEN 'Springfield' ELSE 'Riverside' END, "
                                               "?, i, ? FROM n")))
                throw EDatabaseError(insert.lastError().text());
            const QVariantList values = RowValues(QString(), 0);
            insert.addBindValue(values[4]);
            insert.addBindValue(values[6]);
            if (!insert.exec())
                throw EDatabaseError(insert.lastError().text());
        }
        m_firstKey = QStringLiteral("K0");
        QSqlQuery analyze(m_connection.Db());
        analyze.exec(QStringLiteral("ANALYZE")); // plans as on a database in use; harmless if refused
    }

    TTestDatabase m_suite;
    TCvSQLDatabase m_connection;
    QString m_firstKey;
};

std::unique_ptr<BenchDatabase> g_database;

void skip(benchmark::State& state, const QString& why)
{
    state.SkipWithError(why.toStdString().c_str());
}

const QString& selectAllRows()
{
    static const QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM BenchRows");
    return sql;
}

// ---- Walking every row ----

// The bare peer: a forward-only query reading every value of every row.
void BM_WalkBareQuery(benchmark::State& state)
{
    QSqlDatabase& db = g_database->Connection().Db();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(selectAllRows())) {
            skip(state, query.lastError().text());
            break;
        }
        const int columns = query.record().count();
        rows = 0;
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
            ++rows;
        }
    }
    if (!state.error_occurred() && rows != kRowCount)
        skip(state, QStringLiteral("The bare query walked %1 rows.").arg(rows));
    state.SetItemsProcessed(state.iterations() * kRowCount);
}
BENCHMARK(BM_WalkBareQuery)->Unit(benchmark::kMillisecond);

void BM_WalkDataSet(benchmark::State& state)
{
    TCvMSQuery query;
    query.setObjectName(QStringLiteral("qryWalk"));
    query.SetConnection(&g_database->Connection());
    query.SetSQLText(selectAllRows());
    int rows = 0;
    try {
        for (auto _ : state) {
            query.Open();
            query.First();
            rows = 0;
            while (!query.Eof()) {
                for (int i = 0; i < query.FieldCount(); ++i)
                    benchmark::DoNotOptimize(query.Field(i)->Value());
                ++rows;
                query.Next();
            }
            query.Close();
        }
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    if (rows != kRowCount)
        skip(state, QStringLiteral("The data set walked %1 rows.").arg(rows));
    state.SetItemsProcessed(state.iterations() * kRowCount);
}
BENCHMARK(BM_WalkDataSet)->Unit(benchmark::kMillisecond);

// ---- Taking and releasing a record lock ----

// The bare peer: one row written and removed again with statements prepared once.
void BM_BareInsertDelete(benchmark::State& state)
{
    QSqlDatabase& db = g_database->Connection().Db();
    QSqlQuery insert(db);
    QSqlQuery remove(db);
    const QString key = NewUniqueKey();
    if (!insert.prepare(QStringLiteral("INSERT INTO BenchScratch (") + kColumns +
                        QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?)"))) {
        skip(state, insert.lastError().text());
        return;
    }
    if (!remove.prepare(QStringLiteral("DELETE FROM BenchScratch WHERE UniqueKey = ?"))) {
        skip(state, remove.lastError().text());
        return;
    }
    const QVariantList values = BenchDatabase::RowValues(key, 1);
    for (int i = 0; i < values.size(); ++i)
        insert.bindValue(i, values[i]);
    remove.bindValue(0, key);
    for (auto _ : state) {
        if (!insert.exec()) {
            skip(state, insert.lastError().text());
            break;
        }
        if (!remove.exec() || remove.numRowsAffected() != 1) {
            skip(state, QStringLiteral("The bare delete removed no row: ") + remove.lastError().text());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareInsertDelete);

// Edit then Cancel on one row: the lock is taken and released; with the refresh, the row is also
// read again from the server.
void editAndCancel(benchmark::State& state, bool refreshBeforeEdit)
{
    TCvMSQuery query;
    query.setObjectName(QStringLiteral("qryLock"));
    query.SetConnection(&g_database->Connection());
    query.SetSQLText(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM BenchRows WHERE UniqueKey = :Key"));
    query.ParamByName(QStringLiteral("Key")).Value = g_database->FirstKey();
    query.SetRefreshBeforeEdit(refreshBeforeEdit);
    try {
        query.Open();
        if (query.RecordCount() != 1) {
            skip(state, QStringLiteral("The row to lock is missing."));
            return;
        }
        // The first lock opens the PostgreSQL lock session; that belongs to connecting, not locking.
        // It also shows that Edit really takes the lock measured here.
        TCvSQLDatabase& connection = g_database->Connection();
        const QString lockName =
            TCvRecordLocks::LockName(connection.Database(), QStringLiteral("BenchRows"), g_database->FirstKey());
        query.Edit();
        const bool locked = connection.Locks().IsHeldHere(lockName);
        query.Cancel();
        if (!locked || connection.Locks().IsHeldHere(lockName)) {
            skip(state, QStringLiteral("Edit and Cancel did not take and release the row's lock."));
            return;
        }
        for (auto _ : state) {
            query.Edit();
            query.Cancel();
        }
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LockEditCancel(benchmark::State& state)
{
    editAndCancel(state, false);
}
BENCHMARK(BM_LockEditCancel);

// For information: what an edit costs as the forms use it, with the row read again.
void BM_LockEditCancelRefreshed(benchmark::State& state)
{
    editAndCancel(state, true);
}
BENCHMARK(BM_LockEditCancelRefreshed);

} // namespace

int main(int argc, char** argv)
{
    BenchRatio::ExpectRatio("BM_WalkDataSet", "BM_WalkBareQuery", 1.3);
    BenchRatio::ExpectRatio("BM_LockEditCancel", "BM_BareInsertDelete", 1.5);
    return BenchRatio::RunDatabaseBenchmarks(
        argc, argv, [] { g_database = std::make_unique<BenchDatabase>(); }, [] { g_database.reset(); });
}
