#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchPermits.h"
#include "BenchPlan.h"
#include "BenchRatio.h"
#include "CvDateEdit.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "dmPermits.h"
#include "fmPermitReports.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ReportLayout.h"
#include "ReportPreviewer.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"

#include <benchmark/benchmark.h>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// The reports dialog over the benchmarks' register of 10,000 permits (PR_BENCH_PERMITS, up to
// 1,000,000; BenchPermits):
// - the permit list by issue date over the days that hold 10,000 permits (the whole register at
//   10,000, 25 days at a million), asked for in the dialog and drawn to a PDF file (query,
//   pagination, every page), reported in pages a second, against the bare query of the same
//   statement reading every cell;
// - the dialog opened for the list by person, and a holder's name typed into its combo, against
//   the bare query of one page of the name index; neither may grow with the register.
// PR_TEST_BACKEND chooses the back end.
namespace {

constexpr int kListedPermits = 10'000;
const int kPermitCount = std::max(kListedPermits, BenchMeasure::PermitCount(kListedPermits));
// BenchPermits issues permit i on day i % 2500 from this one; the list covers the first days.
const QDate kFirstIssueDay(2019, 1, 15);
constexpr int kIssueDays = 2500;
const int kListedDays = std::clamp(kIssueDays * kListedPermits / kPermitCount, 1, kIssueDays);
// The permits issued in the listed days: each day holds every 2500th permit.
const int kListedRows = kPermitCount / kIssueDays * kListedDays + std::min(kPermitCount % kIssueDays, kListedDays);

// Instead of the preview window: the pages go to a PDF file.
class PdfOutput : public TReportPreviewer
{
public:
    explicit PdfOutput(const QString& path) : m_path(path) {}
    void Preview(const TReportLayout& layout, const TReportDataSource& source, const TReportPreviewOptions&,
                 QWidget*) override
    {
        const TReportRenderer renderer(layout, source);
        QPdfWriter writer(m_path);
        writer.setResolution(1200);
        TReportRenderer::ApplyPageLayout(writer, layout);
        renderer.PaintAll(writer);
        pages = renderer.PageCount();
        rows = source.RowCount();
    }
    int pages = 0;
    int rows = 0;

private:
    QString m_path;
};

class PermitReportsDatabase
{
public:
    PermitReportsDatabase() : m_output(m_dir.filePath(QStringLiteral("list.pdf")))
    {
        if (!m_data.Create())
            throw EDatabaseError(m_data.Error());
        dtmPermits = new TdtmPermits;
        for (QString* level :
             {&dtmPermits->xsAdultEntertainmentAccess, &dtmPermits->xsBicycleAccess, &dtmPermits->xsConcealedGunAccess,
              &dtmPermits->xsTaxicabAccess, &dtmPermits->xsWeaponPurchaseAccess})
            *level = QStringLiteral("FA");
        dtmPermits->qryReportPermits()->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND Permit.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') ");
        BenchPermits::Fill(m_data, kPermitCount);

        TPermitReportSources sources;
        sources.qryReportPermits = dtmPermits->qryReportPermits();
        sources.tblAllPermits = dtmPermits->tblAllPermits();
        sources.qryPrintPermit = dtmPermits->qryPrintPermit();
        sources.tblConfig = dtmPermits->tblConfig();
        sources.tblStatus = dtmPermits->tblStatus();
        sources.TypeAccess = [](const QString& code) { return dtmPermits->TypeAccess(code); };
        m_form = std::make_unique<TfrmPermitReports>(sources);
        TReportPreviewer::SetInstance(&m_output);
    }
    ~PermitReportsDatabase()
    {
        TReportPreviewer::SetInstance(nullptr);
        m_form.reset();
        TPermitModules::Destroy();
    }

    void Print() { m_form->findChild<QPushButton*>(QStringLiteral("bbPrint"))->click(); }
    // The dialog shown for the list by person, as the main window shows it; returns the holders listed.
    int ShowForPerson()
    {
        m_form->close();
        m_form->xbIndividual = true;
        m_form->xbIssueDate = false;
        m_form->show();
        return Names()->count();
    }
    // The holder's name typed (all at once, as a paste); returns the holders the completer lists.
    int Type(const QString& text)
    {
        QLineEdit* edit = Names()->lineEdit();
        edit->clear();
        edit->insert(text);
        emit edit->textEdited(text);
        return Names()->completer()->completionModel()->rowCount();
    }
    void ShowForIssueDate()
    {
        m_form->close();
        m_form->xbIndividual = false;
        m_form->xbIssueDate = true;
        m_form->show();
        m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->SetDate(kFirstIssueDay);
        m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd"))->SetDate(kFirstIssueDay.addDays(kListedDays - 1));
        m_form->findChild<QComboBox*>(QStringLiteral("dbcbPermitType"))->setCurrentIndex(0);
    }
    QComboBox* Names() const { return m_form->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits")); }
    const PdfOutput& Output() const { return m_output; }

private:
    TLoginTestData m_data;
    QTemporaryDir m_dir;
    PdfOutput m_output;
    std::unique_ptr<TfrmPermitReports> m_form;
};

std::unique_ptr<PermitReportsDatabase> g_database;

void skip(benchmark::State& state, const QString& why)
{
    state.SkipWithError(why.toStdString().c_str());
}

// The list as a clerk prints it: the dialog's query, every page laid out and drawn to the file.
void BM_IssueDateListPdf(benchmark::State& state)
{
    try {
        g_database->ShowForIssueDate();
        for (auto _ : state)
            g_database->Print();
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    const PdfOutput& output = g_database->Output();
    if (output.rows != kListedRows) {
        skip(state, QStringLiteral("The list held %1 rows.").arg(output.rows));
        return;
    }
    state.SetItemsProcessed(state.iterations() * output.pages);
    state.counters["pages"] = output.pages;
}
BENCHMARK(BM_IssueDateListPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare peer: the statement the list ran, forward only, every cell read. PR_BENCH_EXPLAIN prints
// how the database runs it.
void BM_IssueDateListQueryBare(benchmark::State& state)
{
    BenchPlan::TStatement statement;
    TCvMSQuery* list = dtmPermits->tblAllPermits();
    try {
        g_database->ShowForIssueDate();
        g_database->Print();
        statement = BenchPlan::StatementOf(list);
        BenchPlan::PrintOnce(list, QStringLiteral("list by issue date"));
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(dtmPermits->dbPermits()->Db());
        query.setForwardOnly(true);
        bool ran = query.prepare(statement.Sql);
        for (const QVariant& value : statement.Values)
            query.addBindValue(value);
        if (!ran || !query.exec()) {
            skip(state, query.lastError().text());
            return;
        }
        const int fields = query.record().count();
        rows = 0;
        while (query.next()) {
            for (int field = 0; field < fields; ++field)
                benchmark::DoNotOptimize(query.value(field));
            ++rows;
        }
    }
    if (rows != kListedRows)
        skip(state, QStringLiteral("The bare query read %1 rows.").arg(rows));
}
BENCHMARK(BM_IssueDateListQueryBare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog opened for the list by person: the permit types present and the first page of holders.
void BM_OpenPersonDialog(benchmark::State& state)
{
    int holders = 0;
    try {
        for (auto _ : state)
            holders = g_database->ShowForPerson();
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    if (holders == 0 || holders > TPermitHolderList::kPageSize)
        skip(state, QStringLiteral("The dialog listed %1 holders.").arg(holders));
    state.counters["holders"] = holders;
}
BENCHMARK(BM_OpenPersonDialog)->Unit(benchmark::kMillisecond)->UseRealTime();

// One holder of the register, typed as "last, first" in lower case.
const QString kPlantedHolder = (BenchPermits::PlantedHolders().first().LastName + QStringLiteral(", ") +
                                BenchPermits::PlantedHolders().first().FirstName)
                                   .toLower();

// A holder's name typed into the combo: the holders whose name begins so, listed by the completer.
void BM_TypeHolderName(benchmark::State& state)
{
    int holders = 0;
    try {
        g_database->ShowForPerson();
        for (auto _ : state)
            holders = g_database->Type(state.range(0) == 0 ? QStringLiteral("smi") : kPlantedHolder);
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    if (holders == 0)
        skip(state, QStringLiteral("Nobody was listed."));
    state.counters["holders"] = holders;
}
BENCHMARK(BM_TypeHolderName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare peer: one page of the name index read as it orders the holders.
void BM_HolderPageBare(benchmark::State& state)
{
    QSqlDatabase& db = dtmPermits->dbPermits()->Db();
    const QString sql = dtmPermits->dbPermits()->Dialect().Translate(
        QStringLiteral("SELECT DISTINCT TOP %1 LNAME, FNAME, MNAME FROM PERMITS WHERE LNAME >= 'SMI' "
                       "ORDER BY LNAME, FNAME, MNAME")
            .arg(TPermitHolderList::kPageSize));
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(sql)) {
            skip(state, query.lastError().text());
            return;
        }
        rows = 0;
        while (query.next()) {
            for (int field = 0; field < 3; ++field)
                benchmark::DoNotOptimize(query.value(field));
            ++rows;
        }
    }
    if (rows == 0)
        skip(state, QStringLiteral("The bare page was empty."));
}
BENCHMARK(BM_HolderPageBare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::printf("register: %d permits; the list by issue date: %d days, %d permits\n", kPermitCount, kListedDays,
                kListedRows);
    // A clerk waits for the preview of a 180-page list no longer than a few seconds.
    BenchRatio::ExpectRate("BM_IssueDateListPdf/real_time", "pages", 60);
    // Typing shows the matching holders at once, at any size of the register: a few pages' reads.
    // (A last name and a first name's beginning seek another range than the bare page; its time is
    // printed for the growth across sizes.)
    BenchRatio::ExpectRatio("BM_TypeHolderName/0/real_time", "BM_HolderPageBare/real_time", 5);
    return BenchRatio::RunDatabaseBenchmarks(
        argc, argv, [] { g_database = std::make_unique<PermitReportsDatabase>(); }, [] { g_database.reset(); }, true);
}
