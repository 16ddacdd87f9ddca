/*
 * Lays out the suite once per test program and gives each test a copy of it. The first call of
 * laidOutSuite builds the shared TLaidOutSuite: it creates an SQLite data folder or a PostgreSQL
 * database and runs installation setup over it. That same call registers a Qt post routine to
 * remove the suite; later calls reuse the suite or throw its first failure again. CopyTo copies
 * the files, or uses CREATE DATABASE ... TEMPLATE, and then has setup take over the copy.
 * InstallationOf pairs a copy with the template's group roles.
 */
#include "TestSuiteTemplate.h"

#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "SuiteInstallation.h"
#include "TestCluster.h"

#include <memory>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
struct TLaidOutSuite
{
    // Destroying the struct removes this folder, and with it the SQLite template's data.
    QTemporaryDir folder;
    QString base;
    QString pgDatabase;
    QString clerksRole;
    QString adminsRole;
    // Holds the first layout failure, so every later request fails with the same message.
    QString error;
};

// One per process, null until a test first asks for the suite, and reset by dropLaidOutSuite.
std::unique_ptr<TLaidOutSuite> laidOut;

// While the application object still lets the cluster be reached.
void dropLaidOutSuite()
{
    // Only a PostgreSQL layout sets pgDatabase; for SQLite, reset alone deletes the template
    // folder.
    if (laidOut && !laidOut->pgDatabase.isEmpty()) {
        TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS ") + laidOut->pgDatabase +
                           QStringLiteral(" WITH (FORCE)"));
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + laidOut->adminsRole);
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + laidOut->clerksRole);
    }
    laidOut.reset();
}

void layOut(TLaidOutSuite& suite, TCvProvider provider)
{
    if (!suite.folder.isValid())
        throw EDatabaseError(QStringLiteral("Cannot create a temporary folder for the laid-out suite."));
    if (provider == TCvProvider::SQLite) {
        suite.base =
            QStringLiteral("Provider=SQLite;Data Source=") + QDir(suite.folder.path()).filePath(QStringLiteral("Data"));
    } else {
        if (!TTestCluster::IsHandedOver())
            throw EDatabaseError(
                QStringLiteral("PR_TEST_BACKEND is postgresql but no cluster was handed over "
                               "(PR_TEST_PG_HOST, PR_TEST_PG_PORT, PR_TEST_PG_USER); run scripts/test."));
        // No counter is needed, since the suite is laid out once per process. Example: process
        // 4321 with milliseconds ending in 00007 gives "prt_4321_suite_7". "suite" cannot clash
        // with the numeric middle part of per-test names.
        suite.pgDatabase = QStringLiteral("prt_%1_suite_%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        if (const QString error = TTestCluster::Exec(QStringLiteral("CREATE DATABASE ") + suite.pgDatabase);
            !error.isEmpty())
            throw EDatabaseError(error);
        suite.base = TTestCluster::ServerPart() + QStringLiteral(";Database=") + suite.pgDatabase;
    }
    const TSuiteInstallation installation(suite.base);
    // The roles are stored before Create runs, so dropLaidOutSuite can still drop them if Create
    // throws after making them.
    suite.clerksRole = installation.ClerksRole();
    suite.adminsRole = installation.AdminsRole();
    installation.Create();
}

// One back end per test program: PR_TEST_BACKEND chooses it for the whole run.
const TLaidOutSuite& laidOutSuite(TCvProvider provider)
{
    if (!laidOut) {
        laidOut = std::make_unique<TLaidOutSuite>();
        // Registered before layOut, so a database created by a layout that then fails is still
        // dropped when the application ends.
        qAddPostRoutine(dropLaidOutSuite);
        try {
            layOut(*laidOut, provider);
        } catch (const Exception& error) {
            laidOut->error = QStringLiteral("Cannot lay out the suite: ") + error.Message();
        }
    }
    // A failed layout is never retried.
    if (!laidOut->error.isEmpty())
        throw EDatabaseError(laidOut->error);
    return *laidOut;
}

// Files copied, never linked: a copy's writes stay its own. A file already there is not replaced.
void copyDataFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        throw EDatabaseError(QStringLiteral("Cannot create the data folder %1.").arg(to));
    // Only plain files are copied, hidden ones included; symbolic links and subfolders are
    // skipped. QFile::copy refuses an existing target, so a file already in to ends the copy with
    // EDatabaseError.
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (!QFile::copy(file.absoluteFilePath(), QDir(to).filePath(file.fileName())))
            throw EDatabaseError(QStringLiteral("Cannot copy %1 into %2.").arg(file.absoluteFilePath(), to));
    }
}
} // namespace

QString TTestSuiteTemplate::CopyTo(const QString& base)
{
    const TCvConnectionString target(base);
    // The template is built for the provider of whichever base asks first; later requests reuse it
    // whatever their provider.
    const TLaidOutSuite& suite = laidOutSuite(target.Provider());
    if (target.Provider() == TCvProvider::SQLite) {
        copyDataFolder(TCvConnectionString(suite.base).DataSource(), target.DataSource());
    } else {
        const QString database = target.Value(QStringLiteral("Database"));
        // The target database already exists (TTestDatabase created it), so it is dropped and then
        // recreated from the template. Both statements fail if sessions are connected to the
        // target or to the template, and the first error is thrown.
        for (const QString& sql : {QString(QStringLiteral("DROP DATABASE IF EXISTS ") + database),
                                   QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(database, suite.pgDatabase)}) {
            if (const QString error = TTestCluster::Exec(sql); !error.isEmpty())
                throw EDatabaseError(error);
        }
    }
    // Setup runs over the finished copy with the template's group roles, through InstallationOf.
    InstallationOf(base).TakeOverCopy();
    return suite.clerksRole;
}

TSuiteInstallation TTestSuiteTemplate::InstallationOf(const QString& base)
{
    const TLaidOutSuite& suite = laidOutSuite(TCvConnectionString(base).Provider());
    // This may lay out the suite itself when no copy was requested before.
    return TSuiteInstallation(base, suite.clerksRole, suite.adminsRole);
}
