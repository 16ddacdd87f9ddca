// Lays out an installation of the program: the settings folder, the program folder and the suite's
// databases. Used by scripts/demo.
#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "SuiteDemoData.h"
#include "SuiteInstallation.h"
#include "SuiteReportFiles.h"
#include "SuiteRoutines.h"

#include <cstdio>
#include <grp.h>
#include <optional>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <unistd.h>

namespace {
// The settings file holds the installer's login: its owner reads it, and with --group the
// installation's group too, nobody else.
void restrictToOwner(QFile& file, std::optional<gid_t> group)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (group) {
        if (::fchown(file.handle(), uid_t(-1), *group) != 0)
            throw Exception(QStringLiteral("Cannot give %1 to the group %2.").arg(file.fileName()).arg(*group));
        permissions |= QFileDevice::ReadGroup;
    }
    if (!file.setPermissions(permissions))
        throw Exception(QStringLiteral("Cannot restrict the permissions of %1.").arg(file.fileName()));
}

std::optional<gid_t> groupNamed(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const struct group* entry = ::getgrnam(name.toLocal8Bit().constData());
    if (!entry)
        throw Exception(QStringLiteral("There is no group %1 on this computer.").arg(name));
    return entry->gr_gid;
}

void writeSettingsFile(const QString& root, const QString& connectionString, std::optional<gid_t> group)
{
    const QString folder = QDir(root).filePath(QStringLiteral("Corvane.Cfg"));
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create %1").arg(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("Corvane.ini")));
    if (QFileInfo(file.fileName()).isSymLink())
        throw Exception(QStringLiteral("%1 is a symbolic link; remove it first.").arg(file.fileName()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    restrictToOwner(file, group);
    QTextStream out(&file);
    out << "[Paths]\nHelpPath=" << QDir(root).filePath(QStringLiteral("Help"))
        << "\nLogPath=" << QDir(root).filePath(QStringLiteral("Logs")) << "\nLibPath=..\\Lib\n\n"
        << "[Paging]\nEnabled=0\n\n[Server]\nServerKey=DEMO\n\n"
        << "[DataProvider]\nConnStr=" << connectionString << "\n\n"
        << "[UserAccess]\nAllowAllAgencyAccess=0\nUseWindowsAuthentication=0\nPermissionCaching=0\n";
}

void copyFile(const QString& source, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create %1").arg(folder));
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw Exception(QStringLiteral("Cannot copy %1 to %2").arg(source, target));
}

void copyProgram(const QString& root, const QString& program)
{
    copyFile(program, QDir(root).filePath(QStringLiteral("CORVANE.APP")));
}

// The suite's companion libraries, built beside this tool, go into the library folder that the
// settings file's LibPath names ("..\Lib" from Corvane.Cfg).
void installLibraries(const QString& root)
{
    const QDir tools(QCoreApplication::applicationDirPath());
    for (const QString& library :
         {QStringLiteral("libMNILib.so"), QStringLiteral("libMBILib.so"), QStringLiteral("libCrystal.so")}) {
        if (!tools.exists(library))
            throw Exception(
                QStringLiteral("%1 is missing beside permits-setup; build the MNILib, MBILib and Crystal targets.")
                    .arg(library));
        copyFile(tools.filePath(library), QDir(root).filePath(QStringLiteral("Lib")));
    }
}

// The clerks' manual, built beside this tool, goes into the help folder the settings file names.
void installHelp(const QString& root)
{
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quillon_Permits.chm"));
    if (!QFileInfo::exists(help))
        throw Exception(QStringLiteral("%1 is missing beside permits-setup; build the PermitsHelp target.").arg(help));
    copyFile(help, QDir(root).filePath(QStringLiteral("Help")));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TSuiteRoutines::RegisterAll();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out an installation of Permits & Registration."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("The installation folder."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("program"), QStringLiteral("The program file to install."), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("connection"),
         QStringLiteral("Base connection string without Initial Catalog (default: SQLite in <root>/Data)."),
         QStringLiteral("text")});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Add the demo agency, users and permits.")});
    parser.addOption(
        {QStringLiteral("group"),
         QStringLiteral("Let this operating-system group read the settings file (mode 0640; default 0600)."),
         QStringLiteral("name")});
    parser.addOption({QStringLiteral("clerk-role"),
                      QStringLiteral("PostgreSQL: the group role of the suite's clerks (default: <database>_clerks)."),
                      QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("admin-role"),
         QStringLiteral("PostgreSQL: the group role of the suite's administrators, the only one that writes the "
                        "configuration (default: <database>_admins)."),
         QStringLiteral("name")});
    parser.addOption({QStringLiteral("unlock-user"),
                      QStringLiteral("Only let this user name, locked after wrong passwords, log in again."),
                      QStringLiteral("name")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("unlock-user"))) {
        const QString connection = parser.value(QStringLiteral("connection"));
        if (connection.isEmpty() && !parser.isSet(QStringLiteral("root"))) {
            std::fprintf(stderr, "permits-setup: --unlock-user needs --connection or --root\n");
            return 2;
        }
        const QString base =
            connection.isEmpty()
                ? QStringLiteral("Provider=SQLite;Data Source=") +
                      QDir(parser.value(QStringLiteral("root"))).absoluteFilePath(QStringLiteral("Data"))
                : connection;
        const QString user = parser.value(QStringLiteral("unlock-user"));
        try {
            const bool wasLocked = TSuiteInstallation(base).UnlockUser(user);
            std::printf("%s\n", qUtf8Printable(wasLocked ? QStringLiteral("%1 may log in again.").arg(user)
                                                         : QStringLiteral("%1 was not locked.").arg(user)));
        } catch (const Exception& error) {
            std::fprintf(stderr, "permits-setup: %s\n", qUtf8Printable(error.Message()));
            return 1;
        }
        return 0;
    }
    if (!parser.isSet(QStringLiteral("root"))) {
        std::fprintf(stderr, "permits-setup: --root is required\n");
        return 2;
    }
    const QString root = QDir(parser.value(QStringLiteral("root"))).absolutePath();
    QString base = parser.value(QStringLiteral("connection"));
    if (base.isEmpty())
        base = QStringLiteral("Provider=SQLite;Data Source=") + QDir(root).filePath(QStringLiteral("Data"));
    try {
        const std::optional<gid_t> group = groupNamed(parser.value(QStringLiteral("group")));
        const TSuiteInstallation installation(base, parser.value(QStringLiteral("clerk-role")),
                                              parser.value(QStringLiteral("admin-role")));
        installation.Create();
        if (TCvConnectionString(base).Provider() == TCvProvider::PostgreSQL) {
            std::printf("Clerks' logins must be members of the role %s.\n", qUtf8Printable(installation.ClerksRole()));
            std::printf("Administrators' logins must be members of the role %s.\n",
                        qUtf8Printable(installation.AdminsRole()));
        }
        if (parser.isSet(QStringLiteral("demo")))
            TSuiteDemoData(base).Fill();
        writeSettingsFile(root, installation.ConnectionString(QStringLiteral("CFG")), group);
        installLibraries(root);
        installHelp(root);
        TSuiteReportFiles::Install(QDir(root).filePath(QStringLiteral("CORVANE.APP")));
        if (parser.isSet(QStringLiteral("program")))
            copyProgram(root, parser.value(QStringLiteral("program")));
    } catch (const Exception& error) {
        std::fprintf(stderr, "permits-setup: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
    std::printf("Installation laid out in %s\n", qUtf8Printable(root));
    if (parser.isSet(QStringLiteral("demo")))
        std::printf("%s\n", qUtf8Printable(TSuiteDemoData::Summary()));
    return 0;
}
