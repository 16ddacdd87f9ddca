#include "BenchDatabaseProgram.h"
#include "BenchMeasure.h"
#include "BenchPermits.h"
#include "BenchRatio.h"
#include "CvApplication.h"
#include "CvApplicationInfo.h"
#include "CvClock.h"
#include "CvCrashHandler.h"
#include "CvExceptions.h"
#include "CvGuiApplication.h"
#include "CvHtmlHelp.h"
#include "CvSystemInfo.h"
#include "CvWidgetServices.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "StartupSequence.h"
#include "SuiteRoutines.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

// Starting the program until its main window is drawn, logged in as a clerk who may see the
// adult-entertainment and taxicab permits only, with the list open empty, and the resident memory
// it then holds: the start-up sequence of the program's own main, in a process of its own each
// time, over installations of 1,200 permits (the demo's size), 10,000 and
// PR_BENCH_PERMITS (100,000 unless set), and one of PR_BENCH_PERMITS whose last names repeat
// (BenchPermits' lnRepeating), against a bare Qt window with a menu, a table and a status bar
// started the same way. PR_TEST_BACKEND chooses the back end.
//
// The program starts itself as the measured process: PR_BENCH_STARTUP_CHILD names what it starts
// ("program" or "bare") and PR_BENCH_STARTUP_FOLDER the installation.
namespace {

constexpr int kDemoPermits = 1200;
constexpr int kReferencePermits = 10'000;
const int kPermitCount = BenchMeasure::PermitCount(100'000);
const char* const kChildVariable = "PR_BENCH_STARTUP_CHILD";
const char* const kFolderVariable = "PR_BENCH_STARTUP_FOLDER";

// ---- The measured process ----------------------------------------------------------------------

// Ends the event loop once a window of the watched kind has been painted and the events queued
// meanwhile have run, so what is measured is a window on the screen, not one about to be.
class TFirstPaintWatch : public QObject
{
public:
    explicit TFirstPaintWatch(std::function<bool(QObject*)> isWatched) : m_isWatched(std::move(isWatched)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && m_isWatched(watched)) {
            m_painted = true;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_isWatched;
    bool m_painted = false;
};

void reportStarted(const QElapsedTimer& sinceMain)
{
    std::printf("started %lld %lld\n", static_cast<long long>(sinceMain.nsecsElapsed()),
                static_cast<long long>(BenchMeasure::StatusKB("VmRSS")));
    std::fflush(stdout);
}

// As the program's main does it, with the installation's user logged in by their system name.
int startProgram(int argc, char** argv, const QElapsedTimer& sinceMain)
{
    TCvClock::ReadTimeZoneOnce();
    TCvGuiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Permits"));
    TCvSystemInfo::SetProgramFileName(qEnvironmentVariable(kFolderVariable) + QStringLiteral("/CORVANE.APP/Permits"));
    TCvSystemInfo::SetUserName(QStringLiteral("CLERK"));
    InstallUiServices();
    InstallErrorRouting();
    TSuiteRoutines::RegisterAll();
    TCvCrashHandler::Install();
    TCvHtmlHelp::Install();
    TCvCrashHandler::ReportPendingCrashes();
    TCvApplicationInfo::CreateGlobal();
    TFirstPaintWatch watch([](QObject* watched) { return qobject_cast<TfrmPermitMain*>(watched) != nullptr; });
    app.installEventFilter(&watch);
    int exitCode = 0;
    try {
        exitCode = TStartupSequence().Run();
    } catch (...) {
        TCvCrashHandler::HandleCurrentException();
        exitCode = 1;
    }
    if (exitCode == 0)
        reportStarted(sinceMain);
    app.removeEventFilter(&watch);
    TCvCrashHandler::Uninstall();
    TCvApplication::DestroyOwned();
    TCvApplicationInfo::FreeGlobal();
    TCvHtmlHelp::Uninstall();
    return exitCode;
}

// A window with what the main window's frame has: menus, a table with the list's columns and a
// status bar.
int startBare(int argc, char** argv, const QElapsedTimer& sinceMain)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "&Reports", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < 6; ++i)
            menu->addAction(QStringLiteral("Command %1").arg(i + 1));
    }
    QStandardItemModel model(0, int(TfrmPermitMain::GridColumns().size()));
    QTableView table;
    table.setModel(&model);
    window.setCentralWidget(&table);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    TFirstPaintWatch watch([&window](QObject* watched) { return watched == &window; });
    app.installEventFilter(&watch);
    window.show();
    const int exitCode = QApplication::exec();
    reportStarted(sinceMain);
    return exitCode;
}

// ---- The benchmark -----------------------------------------------------------------------------

struct TStarted
{
    double seconds = 0;
    double residentMB = 0;
    QString error;
};

TStarted startChild(const QString& what, const QString& folder, const QString& stateFolder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), what);
    environment.insert(QLatin1String(kFolderVariable), folder);
    // Error reports go into the run's own folder, not the user's.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    TStarted started;
    if (!child.waitForFinished(300'000)) {
        child.kill();
        child.waitForFinished();
        started.error = what + QStringLiteral(" did not start within five minutes");
        return started;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (child.exitCode() != 0 || fields.size() != 3 || fields[0] != "started") {
        started.error =
            what + QStringLiteral(" did not start: ") + QString::fromUtf8(child.readAllStandardError()).left(500);
        return started;
    }
    started.seconds = fields[1].toDouble() / 1e9;
    started.residentMB = fields[2].toDouble() / 1024.0;
    return started;
}

class TInstallations
{
public:
    // Raises Exception when an installation cannot be laid out.
    TInstallations()
    {
        for (const TRegister& laidOut : Registers()) {
            auto data = std::make_unique<TLoginTestData>();
            if (!data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")))
                throw EDatabaseError(data->Error());
            // As the demo's operating-system user, the clerk may see two of the five types: the
            // search bar's lookups then give up types, which must not cost a walk over their permits.
            QHash<QString, QString> rights = TLoginTestData::PermitRights();
            for (const char* section : {"BICYCLES", "CONCEALEDGUN", "WEAPONPURCHASE"})
                rights.insert(QLatin1String(section), QStringLiteral("XX"));
            data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"), rights);
            BenchPermits::Fill(*data, laidOut.first, laidOut.second);
            m_data[laidOut] = std::move(data);
        }
        TCvSystemInfo::SetUserName(QString());
        TCvSystemInfo::SetProgramFileName(QString());
    }

    // A register's size and how its last names are made.
    using TRegister = std::pair<int, BenchPermits::TLastNames>;

    static QList<int> Sizes()
    {
        QList<int> sizes{kDemoPermits, kReferencePermits};
        if (!sizes.contains(kPermitCount))
            sizes.append(kPermitCount);
        return sizes;
    }

    static QList<TRegister> Registers()
    {
        QList<TRegister> registers;
        for (const int count : Sizes())
            registers.append({count, BenchPermits::TLastNames::lnSpread});
        registers.append({kPermitCount, BenchPermits::TLastNames::lnRepeating});
        return registers;
    }

    QString Folder(int count, BenchPermits::TLastNames lastNames = BenchPermits::TLastNames::lnSpread) const
    {
        return m_data.at({count, lastNames})->Database().Folder();
    }
    QString StateFolder() const { return m_state.path(); }

private:
    std::map<TRegister, std::unique_ptr<TLoginTestData>> m_data;
    QTemporaryDir m_state;
};

std::unique_ptr<TInstallations> g_installations;

void measureStart(benchmark::State& state, const QString& what, const QString& folder)
{
    double residentMB = 0;
    for (auto _ : state) {
        const TStarted started = startChild(what, folder, g_installations->StateFolder());
        if (!started.error.isEmpty()) {
            state.SkipWithError(started.error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(started.seconds);
        residentMB = started.residentMB;
    }
    state.counters["resident_MB"] = residentMB;
}

std::string startupName(int count, const std::string& benchmark = "BM_Startup")
{
    return benchmark + "/" + std::to_string(count) + "/manual_time";
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const QByteArray child = qgetenv(kChildVariable);
    if (child == "program")
        return startProgram(argc, argv, sinceMain);
    if (child == "bare")
        return startBare(argc, argv, sinceMain);

    benchmark::RegisterBenchmark("BM_StartupBare",
                                 [](benchmark::State& state) {
                                     measureStart(state, QStringLiteral("bare"), g_installations->Folder(kDemoPermits));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    for (const int count : TInstallations::Sizes())
        benchmark::RegisterBenchmark("BM_Startup",
                                     [count](benchmark::State& state) {
                                         measureStart(state, QStringLiteral("program"), g_installations->Folder(count));
                                     })
            ->Arg(count)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    benchmark::RegisterBenchmark("BM_StartupRepeatingNames",
                                 [](benchmark::State& state) {
                                     measureStart(
                                         state, QStringLiteral("program"),
                                         g_installations->Folder(kPermitCount, BenchPermits::TLastNames::lnRepeating));
                                 })
        ->Arg(kPermitCount)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();

    const std::string bare = "BM_StartupBare/manual_time";
    const std::string demo = startupName(kDemoPermits);
    const std::string large = startupName(kPermitCount);
    // The register's size must not show in start-up: time and memory at the largest size within
    // 1.2 times those at the demo's size.
    BenchRatio::ExpectRatio(large, demo, 1.2);
    BenchRatio::ExpectCounterRatio(large, demo, "resident_MB", 1.2);
    // Nor when thousands of permits share a last name (sorts and index seeks compare whole names).
    const std::string repeating = startupName(kPermitCount, "BM_StartupRepeatingNames");
    BenchRatio::ExpectRatio(repeating, demo, 1.2);
    BenchRatio::ExpectCounterRatio(repeating, demo, "resident_MB", 1.2);
    // The older goal: start-up within three times a bare window's.
    BenchRatio::ExpectRatio(demo, bare, 3.0);
    BenchRatio::ReportGrowth("start-up 10k->" + BenchMeasure::SizeLabel(kPermitCount).toStdString(),
                             startupName(kReferencePermits), large);
    BenchRatio::ReportGrowth("start-up " + BenchMeasure::SizeLabel(kDemoPermits).toStdString() + "->" +
                                 BenchMeasure::SizeLabel(kPermitCount).toStdString() + " repeating names",
                             demo, repeating);
    return BenchRatio::RunDatabaseBenchmarks(
        argc, argv, [] { g_installations = std::make_unique<TInstallations>(); }, [] { g_installations.reset(); });
}
