#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchPermits.h"
#include "BenchPlan.h"
#include "BenchRatio.h"
#include "CvDataSetModel.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "utFilter.h"
#include "utFilterList.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Opening the main permit list over 100,000 permits (PR_BENCH_PERMITS) as the main window does (the filter list
// writes the search condition and the row cap, the query opens, the grid shows its first screen),
// against a bare query of the same statement reading the same cells; a last name's beginning
// searched as the search bar writes it, and two searches that do the same work at any size (one
// holder's permits; a beginning that fills the cap); the capped list and the searches also over
// 10,000 permits, printed as the growth from there. PR_BENCH_EXPLAIN prints how the database runs the search.
// PR_TEST_BACKEND chooses the back end.
namespace {

const int kPermitCount = BenchMeasure::PermitCount(100'000);
constexpr int kRowCap = 1000; // the search's default cap
constexpr int kScreenRows = 40;
// What the main window writes into the list for a user who may see every permit type.
const QString kTypeFilter = QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') ");
// The main window's first sort: by name, ties broken by the permit number.
const QString kOrderBy = QStringLiteral("LName, FName, MName, Title, PermitNo");

// A test installation with the permit module and 100,000 permits of every listed type and status.
class PermitListDatabase
{
public:
    // Raises Exception when the installation cannot be laid out.
    explicit PermitListDatabase(int count) : m_count(count)
    {
        if (!m_data.Create())
            throw EDatabaseError(m_data.Error());
        // The module opens its tables while PERMITS is still empty; only the list is measured.
        m_module = new TdtmPermits;
        BenchPermits::Fill(m_data, count);
        m_filters.SetDataSet(m_module->qryPermits());
        m_module->qryPermits()->MacroByName(QStringLiteral("PermitFilter")).Value = kTypeFilter;
        m_module->qryPermits()->SetOrderBy(kOrderBy);
    }
    ~PermitListDatabase()
    {
        if (dtmPermits == m_module)
            dtmPermits = nullptr;
        delete m_module;
    }

    int Count() const { return m_count; }

    // Makes this installation's module the program's permit module; returns its list's filters.
    TFilterList& Use()
    {
        dtmPermits = m_module;
        return m_filters;
    }

private:
    int m_count;
    TLoginTestData m_data;
    TdtmPermits* m_module = nullptr;
    TFilterList m_filters;
};

// The measured register, and one of 10,000 permits for the growth from there.
constexpr int kReferenceCount = 10'000;
std::unique_ptr<PermitListDatabase> g_reference;
std::unique_ptr<PermitListDatabase> g_database;

void skip(benchmark::State& state, const QString& why)
{
    state.SkipWithError(why.toStdString().c_str());
}

// The list opened as the main window opens it, and the grid's first screen read as a view reads it.
void openList(benchmark::State& state, PermitListDatabase& database, int rowCap)
{
    TFilterList& filters = database.Use();
    TCvMSQuery* permits = dtmPermits->qryPermits();
    filters.SetResultsLimit(rowCap);
    TCvDataSetModel model(permits);
    model.SetColumns(TfrmPermitMain::GridColumns());
    int rows = 0;
    try {
        for (auto _ : state) {
            filters.ApplyFilter(); // closes the list, writes the condition and the cap, opens it
            rows = qMin(model.rowCount(), kScreenRows);
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < model.columnCount(); ++column)
                    benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
        }
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    if (rows != kScreenRows)
        skip(state, QStringLiteral("The list showed %1 rows.").arg(rows));
    state.counters["rows"] = permits->RecordCount();
}

enum class BareRead
{
    FirstScreen,
    WholeResult
};

// The bare peer: the statement the list ran, forward only, reading the first screen's cells; or,
// to show what the list costs beyond its statement, every cell of every row as the list reads them.
void readBare(benchmark::State& state, int rowCap, BareRead read)
{
    TFilterList& filters = g_database->Use();
    TCvMSQuery* permits = dtmPermits->qryPermits();
    QStringList paramOrder;
    QString sql;
    try {
        filters.SetResultsLimit(rowCap);
        filters.ApplyFilter();
        sql = permits->FinalSQL(&paramOrder);
        permits->Close();
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    QVariantList values;
    for (const QString& name : paramOrder)
        values.append(permits->ParamByName(name).Value);
    const int rowLimit = read == BareRead::FirstScreen ? kScreenRows : kPermitCount;
    QSqlDatabase& db = dtmPermits->dbPermits()->Db();
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ran;
        if (values.isEmpty()) {
            ran = query.exec(sql);
        } else {
            ran = query.prepare(sql);
            for (const QVariant& value : values)
                query.addBindValue(value);
            ran = ran && query.exec();
        }
        if (!ran) {
            skip(state, query.lastError().text());
            return;
        }
        const QSqlRecord record = query.record();
        std::vector<int> fields;
        if (read == BareRead::FirstScreen) {
            for (const TCvGridColumn& column : TfrmPermitMain::GridColumns())
                if (const int field = record.indexOf(column.FieldName); field >= 0)
                    fields.push_back(field);
        } else {
            for (int field = 0; field < record.count(); ++field)
                fields.push_back(field);
        }
        rows = 0;
        while (rows < rowLimit && query.next()) {
            for (const int field : fields)
                benchmark::DoNotOptimize(query.value(field));
            ++rows;
        }
    }
    const int expected = read == BareRead::FirstScreen ? kScreenRows : rowCap > 0 ? rowCap : kPermitCount;
    if (rows != expected)
        skip(state, QStringLiteral("The bare query read %1 rows.").arg(rows));
}

void BM_PermitListCappedBare(benchmark::State& state)
{
    readBare(state, kRowCap, BareRead::FirstScreen);
}
// Real time decides the iterations: on PostgreSQL most of a run is the server's.
BENCHMARK(BM_PermitListCappedBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListCappedBareAllRows(benchmark::State& state)
{
    readBare(state, kRowCap, BareRead::WholeResult);
}
BENCHMARK(BM_PermitListCappedBareAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListCapped(benchmark::State& state)
{
    openList(state, *g_database, kRowCap);
}
BENCHMARK(BM_PermitListCapped)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListAllBare(benchmark::State& state)
{
    readBare(state, 0, BareRead::FirstScreen);
}
BENCHMARK(BM_PermitListAllBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListAllBareAllRows(benchmark::State& state)
{
    readBare(state, 0, BareRead::WholeResult);
}
BENCHMARK(BM_PermitListAllBareAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListAll(benchmark::State& state)
{
    openList(state, *g_database, 0);
}
BENCHMARK(BM_PermitListAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// A search as a clerk types it into the search bar's name boxes (each a beginning, as the bar's
// filters write it).
struct NameSearch
{
    QString LastName;
    QString FirstName;
};

// A beginning that about 1% of the last names share: about 100 rows at 10,000 permits, the cap's
// 1,000 from 100,000 on.
const NameSearch kWil{QStringLiteral("WIL"), QString()};
// One holder, last and first name: the same handful of permits at every size.
const NameSearch kHolder{BenchPermits::PlantedHolders().first().LastName,
                         BenchPermits::PlantedHolders().first().FirstName};
// A first name's beginning shared by 6 of the 40 first names: more rows than the cap at every size.
const NameSearch kBroad{QString(), QStringLiteral("J")};

// The search with the default cap, written by the search bar's own filters (last and first name
// in one group, neither exact nor soundex) and opened as the bar opens it.
void searchName(benchmark::State& state, PermitListDatabase& database, const NameSearch& search, int expectedRows)
{
    database.Use();
    TCvMSQuery* permits = dtmPermits->qryPermits();
    TFilterList filters;
    filters.SetDataSet(permits);
    filters.SetResultsLimit(kRowCap);
    for (const auto& [field, value] :
         {std::pair{QStringLiteral("LName"), search.LastName}, std::pair{QStringLiteral("FName"), search.FirstName}}) {
        auto* filter = new TStringFilter(field, QString());
        filter->SetExactMatch(false);
        filter->SetUseSoundex(false);
        filter->SetFieldString(value);
        filter->SetEnabled(true);
        filters.Add(filter);
    }
    int rows = 0;
    try {
        for (auto _ : state) {
            filters.ApplyFilter(); // closes the list, writes the condition and the cap, opens it
            rows = permits->RecordCount();
        }
        BenchPlan::PrintOnce(
            permits, QStringLiteral("%1 %2, %3 permits").arg(search.LastName, search.FirstName).arg(database.Count()));
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    state.counters["rows"] = rows;
    if (expectedRows > 0 && rows != expectedRows)
        skip(state, QStringLiteral("The search found %1 rows, not %2.").arg(rows).arg(expectedRows));
}

void BM_PermitNameSearch(benchmark::State& state)
{
    searchName(state, *g_database, kWil, 0);
}
BENCHMARK(BM_PermitNameSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitNameSearchAt10k(benchmark::State& state)
{
    searchName(state, *g_reference, kWil, 0);
}
BENCHMARK(BM_PermitNameSearchAt10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitHolderSearch(benchmark::State& state)
{
    searchName(state, *g_database, kHolder, BenchPermits::kPlantedPermits);
}
BENCHMARK(BM_PermitHolderSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitHolderSearchAt10k(benchmark::State& state)
{
    searchName(state, *g_reference, kHolder, BenchPermits::kPlantedPermits);
}
BENCHMARK(BM_PermitHolderSearchAt10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitBroadSearch(benchmark::State& state)
{
    searchName(state, *g_database, kBroad, kRowCap);
}
BENCHMARK(BM_PermitBroadSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitBroadSearchAt10k(benchmark::State& state)
{
    searchName(state, *g_reference, kBroad, kRowCap);
}
BENCHMARK(BM_PermitBroadSearchAt10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PermitListCappedAt10k(benchmark::State& state)
{
    openList(state, *g_reference, kRowCap);
}
BENCHMARK(BM_PermitListCappedAt10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// What start-up reads from the permit database: the permit module created (its data sets opened)
// and the search bar's lookups; resident memory it leaves is the counter kept_MB. Compare the
// figures across PR_BENCH_PERMITS: start-up should not grow with the register.
void BM_PermitModuleStart(benchmark::State& state)
{
    double keptMB = 0;
    try {
        for (auto _ : state) {
            const qint64 baseKB = BenchMeasure::StatusKB("VmRSS");
            auto module = std::make_unique<TdtmPermits>();
            module->qryUsedPermits()->MacroByName(QStringLiteral("PermitFilter")).Value = kTypeFilter;
            module->qryUsedPermits()->Open();
            keptMB = double(BenchMeasure::StatusKB("VmRSS") - baseKB) / 1024.0;
        }
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    state.counters["kept_MB"] = keptMB;
}
BENCHMARK(BM_PermitModuleStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Benchmarks timed in real time carry it in their names.
    const auto timed = [](const char* name) { return std::string(name) + "/real_time"; };
    BenchRatio::ExpectRatio(timed("BM_PermitListCapped"), timed("BM_PermitListCappedBare"), 1.5);
    BenchRatio::ExpectRatio(timed("BM_PermitListAll"), timed("BM_PermitListAllBare"), 1.5);
    // The list reads its whole result when it opens; against a bare read of that whole result, what
    // remains is the cost of the data set and the grid themselves.
    BenchRatio::ExpectRatio(timed("BM_PermitListCapped"), timed("BM_PermitListCappedBareAllRows"), 1.5);
    BenchRatio::ExpectRatio(timed("BM_PermitListAll"), timed("BM_PermitListAllBareAllRows"), 1.5);
    const std::string size = BenchMeasure::SizeLabel(kPermitCount).toStdString();
    BenchRatio::ReportGrowth("capped list 10k->" + size, timed("BM_PermitListCappedAt10k"),
                             timed("BM_PermitListCapped"));
    // The searches at equal work: one holder's permits, and a beginning that fills the cap.
    BenchRatio::ReportGrowth("holder search 10k->" + size, timed("BM_PermitHolderSearchAt10k"),
                             timed("BM_PermitHolderSearch"));
    BenchRatio::ReportGrowth("broad search 10k->" + size, timed("BM_PermitBroadSearchAt10k"),
                             timed("BM_PermitBroadSearch"));
    // WIL finds about 100 rows at 10,000 permits and the cap's 1,000 from 100,000 on: its growth
    // follows the rows read and shown, not the register's size.
    BenchRatio::ReportGrowth("name search WIL 10k->" + size, timed("BM_PermitNameSearchAt10k"),
                             timed("BM_PermitNameSearch"));
    return BenchRatio::RunDatabaseBenchmarks(
        argc, argv,
        [] {
            // The measured installation comes last: the module-start benchmark opens it.
            g_reference = std::make_unique<PermitListDatabase>(kReferenceCount);
            g_database = std::make_unique<PermitListDatabase>(kPermitCount);
        },
        [] {
            g_database.reset();
            g_reference.reset();
            TPermitModules::Destroy();
        });
}
