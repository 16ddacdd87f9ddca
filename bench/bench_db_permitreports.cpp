#include "BenchDatabaseProgram.h"
#include "BenchRatio.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ReportLayout.h"
#include "ReportPreviewer.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"
#include "dmPermits.h"
#include "fmPermitReports.h"

#include <benchmark/benchmark.h>
#include <QComboBox>
#include <QDateEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>
#include <string>

// The permit list by issue date over 10,000 permits, asked for in the reports dialog and drawn to a
// PDF file (query, pagination, every page), reported in pages a second, against the bare query of
// the same statement reading every cell. PR_TEST_BACKEND chooses the back end.
namespace {

constexpr int kPermitCount = 10'000;
constexpr int kRowsPerInsert = 100;
static_assert(kPermitCount % kRowsPerInsert == 0);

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
        for (QString* level : {&dtmPermits->xsAdultEntertainmentAccess, &dtmPermits->xsBicycleAccess,
                               &dtmPermits->xsConcealedGunAccess, &dtmPermits->xsTaxicabAccess,
                               &dtmPermits->xsWeaponPurchaseAccess})
            *level = QStringLiteral("FA");
        dtmPermits->qryReportPermits()->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND Permit.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') ");
        Fill(dtmPermits->dbPermits()->Db());

        TPermitReportSources sources;
        sources.qryReportPermits = dtmPermits->qryReportPermits();
        sources.tblAllPermits = dtmPermits->tblAllPermits();
        sources.qryPrintPermit = dtmPermits->qryPrintPermit();
        sources.tblConfig = dtmPermits->tblConfig();
        sources.tblStatus = dtmPermits->tblStatus();
        sources.TypeAccess = [](const QString& code) { return dtmPermits->TypeAccess(code); };
        m_form = std::make_unique<TfrmPermitReports>(sources);
        m_form->xbIssueDate = true;
        m_form->show();
        m_form->findChild<QDateEdit*>(QStringLiteral("dtBegin"))->setDate(QDate(2025, 1, 1));
        m_form->findChild<QDateEdit*>(QStringLiteral("dtEnd"))->setDate(QDate(2025, 12, 31));
        m_form->findChild<QComboBox*>(QStringLiteral("dbcbPermitType"))->setCurrentIndex(0);
        TReportPreviewer::SetInstance(&m_output);
    }
    ~PermitReportsDatabase()
    {
        TReportPreviewer::SetInstance(nullptr);
        m_form.reset();
        TPermitModules::Destroy();
    }

    void Print() { m_form->findChild<QPushButton*>(QStringLiteral("bbPrint"))->click(); }
    const PdfOutput& Output() const { return m_output; }

private:
    static void Fill(QSqlDatabase& db)
    {
        static const QStringList lastNames{QStringLiteral("SMITH"), QStringLiteral("JOHNSON"), QStringLiteral("WILLIAMS"),
                                           QStringLiteral("BROWN"), QStringLiteral("O'NEIL"),  QStringLiteral("GARCIA"),
                                           QStringLiteral("MILLER"), QStringLiteral("DAVIS"),  QStringLiteral("LOPEZ")};
        static const QStringList firstNames{QStringLiteral("JAMES"), QStringLiteral("MARY"), QStringLiteral("ROBERT"),
                                            QStringLiteral("PATRICIA"), QStringLiteral("JOHN"), QStringLiteral("LINDA")};
        static const QStringList types{QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("CH"),
                                       QStringLiteral("TC"), QStringLiteral("WP")};
        constexpr int columnCount = 11;
        const QStringList tuples(kRowsPerInsert,
                                 QStringLiteral("(?") + QStringLiteral(", ?").repeated(columnCount - 1) + QLatin1Char(')'));
        if (!db.transaction())
            throw EDatabaseError(db.lastError().text());
        {
            QSqlQuery insert(db);
            if (!insert.prepare(QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, "
                                               "ISSUEDATE, EXPIREDATE, LNAME, FNAME, MNAME, STATENO, AGENCYNO) VALUES ") +
                                tuples.join(QStringLiteral(", "))))
                throw EDatabaseError(insert.lastError().text());
            for (int number = 0; number < kPermitCount; ++number) {
                const QDateTime issued(QDate(2025, 1, 1).addDays(number % 365), QTime(0, 0));
                const QVariantList values{NewUniqueKey(),
                                          QStringLiteral("XY25PMT%1").arg(number, 6, 10, QLatin1Char('0')),
                                          types[number % types.size()],
                                          number % 5,
                                          TCvSqlDialect::ToDatabase(issued),
                                          TCvSqlDialect::ToDatabase(issued.addYears(2)),
                                          lastNames[(number / 7) % lastNames.size()],
                                          firstNames[(number / 3) % firstNames.size()],
                                          QString(QChar(QLatin1Char('A').unicode() + number % 26)),
                                          QStringLiteral("ST%1").arg(number, 7, 10, QLatin1Char('0')),
                                          QStringLiteral("AG%1").arg(number, 7, 10, QLatin1Char('0'))};
                const int first = (number % kRowsPerInsert) * columnCount;
                for (int i = 0; i < columnCount; ++i)
                    insert.bindValue(first + i, values[i]);
                if ((number + 1) % kRowsPerInsert == 0 && !insert.exec())
                    throw EDatabaseError(insert.lastError().text());
            }
        }
        if (!db.commit())
            throw EDatabaseError(db.lastError().text());
        QSqlQuery analyze(db);
        analyze.exec(QStringLiteral("ANALYZE"));
    }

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
        for (auto _ : state)
            g_database->Print();
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    const PdfOutput& output = g_database->Output();
    if (output.rows != kPermitCount) {
        skip(state, QStringLiteral("The list held %1 rows.").arg(output.rows));
        return;
    }
    state.SetItemsProcessed(state.iterations() * output.pages);
    state.counters["pages"] = output.pages;
}
BENCHMARK(BM_IssueDateListPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare peer: the statement the list ran, forward only, every cell read.
void BM_IssueDateListQueryBare(benchmark::State& state)
{
    QStringList paramOrder;
    QString sql;
    TCvMSQuery* list = dtmPermits->tblAllPermits();
    try {
        g_database->Print();
        sql = list->FinalSQL(&paramOrder);
    } catch (const Exception& error) {
        skip(state, error.Message());
        return;
    }
    QVariantList values;
    for (const QString& name : paramOrder)
        values.append(list->ParamByName(name).Value);
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query(dtmPermits->dbPermits()->Db());
        query.setForwardOnly(true);
        bool ran = query.prepare(sql);
        for (const QVariant& value : values)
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
    if (rows != kPermitCount)
        skip(state, QStringLiteral("The bare query read %1 rows.").arg(rows));
}
BENCHMARK(BM_IssueDateListQueryBare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A clerk waits for the preview of a 180-page list no longer than a few seconds.
    BenchRatio::ExpectRate("BM_IssueDateListPdf/real_time", "pages", 60);
    return BenchRatio::RunDatabaseBenchmarks(
        argc, argv, [] { g_database = std::make_unique<PermitReportsDatabase>(); }, [] { g_database.reset(); }, true);
}
