// Lays out an installation of the program: the settings folder, the program folder and the suite's
// databases; makes and changes the program's users. Used by scripts/demo and by administrators.
#include "CorvaneCfg.h"
#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "SuiteDemoData.h"
#include "SuiteInstallation.h"
#include "SuiteReportFiles.h"
#include "SuiteRoutines.h"
#include "SuiteSqlScript.h"
#include "SuiteUsers.h"

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <termios.h>
#include <unistd.h>

namespace {
// The settings file holds the installer's login: its owner reads it, and with --group the
// installation's group too, nobody else.
void restrictToOwner(QFile& file, std::optional<gid_t> group)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (group) {
        // uid_t(-1) leaves the owner as it is; only the group changes, and it is changed on the
        // open descriptor rather than by name.
        if (::fchown(file.handle(), uid_t(-1), *group) != 0)
            throw Exception(QStringLiteral("Cannot give %1 to the group %2.").arg(file.fileName()).arg(*group));
        permissions |= QFileDevice::ReadGroup;
    }
    // The mode is replaced, not added to: 0600 without a group, 0640 with one, whatever the file
    // had before.
    if (!file.setPermissions(permissions))
        throw Exception(QStringLiteral("Cannot restrict the permissions of %1.").arg(file.fileName()));
}

std::optional<gid_t> groupNamed(const QString& name)
{
    // No --group gives no group. A name the system does not know stops setup with an error instead
    // of falling back to 0600.
    if (name.isEmpty())
        return std::nullopt;
    const struct group* entry = ::getgrnam(name.toLocal8Bit().constData());
    if (!entry)
        throw Exception(QStringLiteral("There is no group %1 on this computer.").arg(name));
    return entry->gr_gid;
}

void writeSettingsFile(const QString& root, const QString& connectionString, std::optional<gid_t> group)
{
    // The file is root/Corvane.Cfg/Corvane.ini; the folder is made first, together with any
    // missing parents.
    const QString folder = QDir(root).filePath(QStringLiteral("Corvane.Cfg"));
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create %1").arg(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("Corvane.ini")));
    // A symbolic link at that name is refused, so the write never goes through it to another file.
    if (QFileInfo(file.fileName()).isSymLink())
        throw Exception(QStringLiteral("%1 is a symbolic link; remove it first.").arg(file.fileName()));
    // The permissions given to open apply only when the file is created. An existing file keeps
    // its old mode until restrictToOwner, which runs before any text is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    restrictToOwner(file, group);
    QTextStream out(&file);
    // Help and Logs get absolute paths under root, LibPath is a fixed relative path, and the
    // connection string is written as given.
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
    // QFile::copy does not replace an existing file, so the old copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw Exception(QStringLiteral("Cannot copy %1 to %2").arg(source, target));
}

void copyProgram(const QString& root, const QString& program)
{
    // The program goes to root/CORVANE.APP, the same folder that receives the report files.
    copyFile(program, QDir(root).filePath(QStringLiteral("CORVANE.APP")));
}

// The suite's companion libraries, built beside this tool, go into the library folder that the
// settings file's LibPath names ("..\Lib" from Corvane.Cfg).
void installLibraries(const QString& root)
{
    const QDir tools(QCoreApplication::applicationDirPath());
    // Libraries are copied in list order, so a missing one stops setup with the earlier ones
    // already in root/Lib.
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
    // The manual is taken from the tool's own folder, not from the working directory.
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Quillon_Permits.chm"));
    if (!QFileInfo::exists(help))
        throw Exception(QStringLiteral("%1 is missing beside permits-setup; build the PermitsHelp target.").arg(help));
    copyFile(help, QDir(root).filePath(QStringLiteral("Help")));
}
// A secret typed on the terminal, not shown and never on the command line, where every account of
// the computer could read it.
QString readSecret(const QString& prompt)
{
    // /dev/tty is opened directly, so the prompt works even when standard input and output are
    // redirected. Without a controlling terminal the open fails and the function throws.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        throw Exception(QStringLiteral("There is no terminal to ask for the password on."));
    struct termios saved
    {
    };
    // When tcgetattr fails, the line is still read, with echo left as it was.
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        struct termios silent = saved;
        // Echo is turned off, but ECHONL keeps the newline echoed so the next output starts on its
        // own line. TCSAFLUSH also discards anything typed before the prompt.
        silent.c_lflag &= tcflag_t(~ECHO);
        silent.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    const QByteArray text = prompt.toLocal8Bit();
    if (::write(tty, text.constData(), size_t(text.size())) < 0) {
        // Nothing to do: the prompt is a courtesy, the answer is what counts.
    }
    QByteArray line;
    char c = 0;
    // Reads one byte at a time up to the first newline or the end of input. The newline is dropped
    // and nothing else is stripped; end of input without a newline returns what was read, possibly
    // empty.
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line.append(c);
    // The saved settings are restored before returning, so the terminal echoes again.
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    return QString::fromLocal8Bit(line);
}

// A new program password: from PR_SETUP_USER_PASSWORD, or typed twice.
QString newUserPassword(const QString& userName)
{
    // The variable counts when it is set, even to an empty value; PasswordProblem then judges that
    // empty value.
    const bool fromEnvironment = qEnvironmentVariableIsSet("PR_SETUP_USER_PASSWORD");
    const QString password = fromEnvironment ? qEnvironmentVariable("PR_SETUP_USER_PASSWORD")
                                             : readSecret(QStringLiteral("New password for %1: ").arg(userName));
    // Checked before the second prompt, so a refused password is never typed twice; the
    // environment path skips the confirmation altogether.
    if (const QString problem = TSuiteUsers::PasswordProblem(userName, password); !problem.isEmpty())
        throw Exception(problem);
    if (!fromEnvironment && readSecret(QStringLiteral("Type it again: ")) != password)
        throw Exception(QStringLiteral("The two passwords differ; nothing was changed."));
    return password;
}

// The owner's password comes from PGPASSWORD, libpq's password file or, when neither has it, the
// terminal.
QString withOwnerPassword(const QString& base)
{
    const TCvConnectionString connection(base);
    // The need is judged on the configuration catalog's string; when no password is needed, base
    // comes back unchanged.
    const QString cfg = TCorvaneIni::ApplyConnectionStringOverlay(base, QStringLiteral("Initial Catalog=CFG"));
    if (!TCvSqlConnector::NeedsPassword(cfg))
        return base; // setup's own steps say what else is wrong
    const QString password =
        readSecret(QStringLiteral("Password for %1: ").arg(connection.Value(QStringLiteral("User ID"))));
    // The password is added to base, not to cfg, so every catalog later derived from base carries
    // it.
    return TCorvaneIni::ApplyConnectionStringOverlay(base, QStringLiteral("Password=") + password);
}

// A password on the command line is every account's to read (ps, /proc): none is taken there.
QString passwordRefusal(const QString& connection, bool workstation)
{
    // An empty result means the connection is acceptable; main stops with status 2 on any other.
    if (TCvConnectionString(connection).Value(QStringLiteral("Password")).isEmpty())
        return QString();
    // The workstation message offers no prompt, because main lays out a workstation and returns
    // before withOwnerPassword would run.
    return workstation ? QStringLiteral("--connection holds a password, which every account of this computer can "
                                        "read on the command line. Remove it; keep the login's password in its "
                                        "account's ~/.pgpass or PGPASSWORD.")
                       : QStringLiteral("--connection holds a password, which every account of this computer can "
                                        "read on the command line. Remove it and give the password in PGPASSWORD "
                                        "or ~/.pgpass, or let setup ask for it.");
}

// The folders of an installation or of a workstation: the settings file with the connection as
// given, the companion libraries, the manual, the report files and the program.
void layOutFolders(const QString& root, const QString& connection, std::optional<gid_t> group,
                   const QCommandLineParser& parser)
{
    // The settings file always names the CFG catalog, whatever Initial Catalog the connection had.
    // The steps run in order and the first failure throws, leaving earlier folders in place; the
    // program is copied last, and only with --program.
    writeSettingsFile(
        root, TCorvaneIni::ApplyConnectionStringOverlay(connection, QStringLiteral("Initial Catalog=CFG")), group);
    installLibraries(root);
    installHelp(root);
    TSuiteReportFiles::Install(QDir(root).filePath(QStringLiteral("CORVANE.APP")));
    if (parser.isSet(QStringLiteral("program")))
        copyProgram(root, parser.value(QStringLiteral("program")));
}

void warnOfSharedLogin(const TSuiteUsers& users)
{
    // Nothing is printed when SharedDbRole is empty.
    const QString shared = users.SharedDbRole();
    if (!shared.isEmpty())
        std::printf("%s\n",
                    qUtf8Printable(QStringLiteral("Every user is bound to the one database login %1: any workstation "
                                                  "can change any user's password and end another's session. Give each "
                                                  "clerk a login of its own.")
                                       .arg(shared)));
}

QList<TSuiteRight> rightsNamed(const QString& name)
{
    // Names are matched exactly and with case; anything else, an empty name included, throws.
    if (name == QLatin1String("full"))
        return TSuiteUsers::FullRights();
    if (name == QLatin1String("read-only"))
        return TSuiteUsers::ReadOnlyRights();
    throw Exception(QStringLiteral("--rights takes full or read-only, not %1.").arg(name));
}

// --user: makes a program user with its employee (and agency) when missing, or changes an existing
// user's rights, database login or password.
void runUserCommand(const QCommandLineParser& parser, const QString& base, const QString& clerksRole)
{
    // Every option value is trimmed, and the user name is upper-cased, so "clerk" and "CLERK" name
    // the same user.
    const auto option = [&parser](const char* name) { return parser.value(QLatin1String(name)).trimmed(); };
    const bool postgres = TCvConnectionString(base).Provider() == TCvProvider::PostgreSQL;
    const TSuiteUsers users(base);
    const QString userName = option("user").toUpper();
    const QString role = option("db-role");
    // --db-role is refused on SQLite and checked against the clerks' role before the user is
    // looked up.
    if (!role.isEmpty()) {
        if (!postgres)
            throw Exception(QStringLiteral("--db-role binds a user to a PostgreSQL login; SQLite has none."));
        users.CheckDbRole(role, clerksRole);
    }
    if (!users.UserExists(userName)) {
        const QString perNo = option("employee");
        // Every check of the new-user branch runs before the password prompt and before anything
        // is written.
        if (perNo.isEmpty() || !parser.isSet(QStringLiteral("rights")))
            throw Exception(QStringLiteral("A new user needs --employee and --rights."));
        const QList<TSuiteRight> rights = rightsNamed(option("rights"));
        const bool newEmployee = !users.EmployeeExists(perNo);
        // --last-name and --agency are required only when the employee is new; for an existing
        // employee they are not used.
        if (newEmployee && (option("last-name").isEmpty() || option("agency").isEmpty()))
            throw Exception(
                QStringLiteral("There is no employee %1; give --last-name and --agency to make one.").arg(perNo));
        const QString agency = option("agency").toUpper();
        // An agency is made only together with a new employee; an existing employee keeps the
        // agency it has.
        const bool newAgency = newEmployee && !users.AgencyExists(agency);
        if (newAgency && option("agency-name").isEmpty())
            throw Exception(QStringLiteral("There is no agency %1; give --agency-name to make it.").arg(agency));
        // Asked before anything is written, so a refused password leaves nothing half made.
        const QString password = newUserPassword(userName);
        if (newEmployee) {
            if (newAgency) {
                users.AddAgency(agency, option("agency-name"));
                std::printf("Agency %s added.\n", qUtf8Printable(agency));
            }
            TSuiteEmployee employee;
            employee.PerNo = perNo;
            employee.FirstName = option("first-name");
            employee.LastName = option("last-name");
            employee.Agency = agency;
            users.AddEmployee(employee);
            std::printf("Employee %s added.\n", qUtf8Printable(perNo));
        }
        users.AddAccessLevels();
        TSuiteUser user;
        user.UserName = userName;
        user.Password = password;
        user.PerNo = perNo;
        user.DbRole = role;
        users.AddUser(user);
        // Rights are set on the employee's person number, not on the user name.
        users.SetRights(perNo, rights);
        std::printf("User %s added with %s rights.\n", qUtf8Printable(userName), qUtf8Printable(option("rights")));
    } else {
        // Options that only describe a new employee or agency are refused here rather than
        // silently ignored.
        for (const char* forNew : {"employee", "last-name", "first-name", "agency", "agency-name"}) {
            if (parser.isSet(QLatin1String(forNew)))
                throw Exception(QStringLiteral("The user %1 exists; only --rights, --db-role and --set-password "
                                               "change it (--%2 is for a new user).")
                                    .arg(userName, QLatin1String(forNew)));
        }
        // At least one of the three changes must be asked for.
        if (!parser.isSet(QStringLiteral("rights")) && role.isEmpty() && !parser.isSet(QStringLiteral("set-password")))
            throw Exception(QStringLiteral("The user %1 exists; say what to change (--rights, --db-role or "
                                           "--set-password).")
                                .arg(userName));
        // When a new password is asked for, it is read and checked before any change is made, so a
        // refused one leaves rights and login untouched.
        const QString password = parser.isSet(QStringLiteral("set-password")) ? newUserPassword(userName) : QString();
        if (parser.isSet(QStringLiteral("rights"))) {
            // Rights live on the linked employee, so a user without one cannot take --rights.
            const QString perNo = users.PerNoOf(userName);
            if (perNo.isEmpty())
                throw Exception(QStringLiteral("The user %1 is linked to no employee to hold rights.").arg(userName));
            users.SetRights(perNo, rightsNamed(option("rights")));
            std::printf("%s now has %s rights.\n", qUtf8Printable(userName), qUtf8Printable(option("rights")));
        }
        if (!role.isEmpty()) {
            users.SetDbRole(userName, role);
            std::printf("%s is bound to the login %s.\n", qUtf8Printable(userName), qUtf8Printable(role));
        }
        if (parser.isSet(QStringLiteral("set-password"))) {
            users.SetPassword(userName, password);
            std::printf("The password of %s is changed.\n", qUtf8Printable(userName));
        }
    }
    // On PostgreSQL the shared-login warning follows every --user run, for a new user or an
    // existing one.
    if (postgres)
        warnOfSharedLogin(users);
}

// --sql: an administrator's statements on the configuration database, all or none.
void runSqlFile(const QString& path, const QString& cfgConnection)
{
    const QString sql = TSuiteSqlScript::ReadFile(path);
    const QList<TSuiteSqlScript::TResult> results = TSuiteSqlScript(cfgConnection).Run(sql);
    // Counts are printed only after Run returns, so a file that fails prints none of them, and its
    // error reaches main.
    for (qsizetype i = 0; i < results.size(); ++i)
        std::printf("Statement %lld: %d row(s) changed.\n", static_cast<long long>(i + 1), results.at(i).RowsChanged);
    std::printf("%lld statement(s) of %s committed.\n", static_cast<long long>(results.size()), qUtf8Printable(path));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The administrator hears of what needs acting on, not of every "already exists, skipping".
    qputenv("PGOPTIONS", qgetenv("PGOPTIONS") + " -c client_min_messages=warning");
    TSuiteRoutines::RegisterAll();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lays out an installation of Permits & Registration, or a workstation's folder for one, and makes and "
        "changes the program's users.\n\n"
        "On PostgreSQL the owner's password is taken from PGPASSWORD, ~/.pgpass or, when neither has it, asked "
        "for on the terminal; --connection holds none, since every account of the computer reads the command "
        "line.\n\n"
        "A program user (--user, on an installation already laid out; --connection, or --root on SQLite):\n"
        "  new:      --user NAME --employee PERNO --rights full|read-only [--db-role LOGIN]\n"
        "            and, when the employee is missing, --last-name, --first-name, --agency CODE\n"
        "            (and --agency-name when the agency is missing too)\n"
        "  existing: --user NAME with --rights, --db-role and/or --set-password\n"
        "SQL on the configuration database (--sql FILE, on an installation already laid out; --connection, or "
        "--root on SQLite): the statements of FILE, separated by \";\", run as one transaction through the "
        "program's own connection, so that SQLite's text order is there; a failing statement leaves nothing "
        "of the file done. Nothing else of setup runs.\n"
        "The user's password is taken from PR_SETUP_USER_PASSWORD or asked for twice on the terminal; it is "
        "typed in upper case at the login, as the dialog shows it. Rights cover the program and every permit "
        "type: full, or read-only (runs the program and views permits); they are full over the employee's "
        "agency only, view-only over other agencies' permits. Juvenile records stay hidden unless the suite's "
        "own rights show them."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("The installation folder."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("program"), QStringLiteral("The program file to install."), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("connection"),
         QStringLiteral("Base connection string without Initial Catalog (default: SQLite in <root>/Data)."),
         QStringLiteral("text")});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Add the demo agency, users and permits.")});
    parser.addOption({QStringLiteral("workstation"),
                      QStringLiteral("Lay out only a workstation's folder (program, libraries, help, reports and a "
                                     "settings file with --connection); the database is not touched.")});
    parser.addOption({QStringLiteral("group"),
                      QStringLiteral("Let this operating-system group read the settings file (mode 0640; default "
                                     "0600). On PostgreSQL the file then holds no password."),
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
    parser.addOption(
        {QStringLiteral("user"), QStringLiteral("Make or change this program user."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("employee"), QStringLiteral("The new user's employee (person number)."),
                      QStringLiteral("perno")});
    parser.addOption(
        {QStringLiteral("last-name"), QStringLiteral("A new employee's last name."), QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("first-name"), QStringLiteral("A new employee's first name."), QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("agency"), QStringLiteral("A new employee's agency (its code)."), QStringLiteral("code")});
    parser.addOption({QStringLiteral("agency-name"), QStringLiteral("A new agency's name."), QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("rights"), QStringLiteral("The user's rights: full or read-only."), QStringLiteral("kind")});
    parser.addOption({QStringLiteral("db-role"),
                      QStringLiteral("PostgreSQL: the clerk's own login, the one that may change the user's "
                                     "password; a member of the clerks' role."),
                      QStringLiteral("login")});
    parser.addOption({QStringLiteral("set-password"), QStringLiteral("Give an existing user a new password.")});
    parser.addOption({QStringLiteral("sql"),
                      QStringLiteral("Only run the SQL statements of this file on the configuration database, in "
                                     "one transaction."),
                      QStringLiteral("file")});
    // process prints the help or a parse error and exits on its own.
    parser.process(app);
    const QString connection = parser.value(QStringLiteral("connection"));
    const bool sqlFile = parser.isSet(QStringLiteral("sql"));
    // --unlock-user, --user and --sql work only on the database, so --connection alone is enough
    // for them (or --root for the SQLite default); every other run needs --root. For example,
    // "--user CLERK --connection …" passes without --root, but "--workstation --connection …" does
    // not.
    const bool needsDatabaseOnly =
        parser.isSet(QStringLiteral("unlock-user")) || parser.isSet(QStringLiteral("user")) || sqlFile;
    if (needsDatabaseOnly ? connection.isEmpty() && !parser.isSet(QStringLiteral("root"))
                          : !parser.isSet(QStringLiteral("root"))) {
        std::fprintf(stderr, "permits-setup: %s\n",
                     needsDatabaseOnly ? "--unlock-user, --user and --sql need --connection or --root"
                                       : "--root is required");
        // Usage errors exit with 2, and failures during the work exit with 1.
        return 2;
    }
    if (sqlFile) {
        // --sql rejects every other action, including those it would otherwise skip without a
        // word.
        for (const char* other : {"unlock-user", "user", "demo", "workstation", "program", "group"}) {
            if (parser.isSet(QLatin1String(other))) {
                std::fprintf(stderr, "permits-setup: --sql runs alone; leave out --%s\n", other);
                return 2;
            }
        }
    }
    // The refusal comes before any file or database is touched.
    if (const QString refusal = passwordRefusal(connection, parser.isSet(QStringLiteral("workstation")));
        !refusal.isEmpty()) {
        std::fprintf(stderr, "permits-setup: %s\n", qUtf8Printable(refusal));
        return 2;
    }
    // A workstation is given no default SQLite connection; it must name one.
    if (parser.isSet(QStringLiteral("workstation")) && connection.isEmpty()) {
        std::fprintf(stderr, "permits-setup: --workstation needs --connection\n");
        return 2;
    }
    // Checked first: a wrong path would otherwise be found only after the database is laid out.
    if (const QString program = parser.value(QStringLiteral("program"));
        parser.isSet(QStringLiteral("program")) && !QFileInfo(program).isFile()) {
        std::fprintf(stderr,
                     "permits-setup: There is no program file %s; give --program the path of the built "
                     "Permits.\n",
                     qUtf8Printable(program));
        return 2;
    }
    // Without --root the path is empty and resolves to the working directory; it then matters only
    // when the SQLite default is built from it.
    const QString root = QDir(parser.value(QStringLiteral("root"))).absolutePath();
    // With no --connection, "--root /srv/permits" gives "Provider=SQLite;Data
    // Source=/srv/permits/Data".
    const QString given = connection.isEmpty() ? QStringLiteral("Provider=SQLite;Data Source=") +
                                                     QDir(root).filePath(QStringLiteral("Data"))
                                               : connection;
    const bool postgres = TCvConnectionString(given).Provider() == TCvProvider::PostgreSQL;
    try {
        // A workstation returns before withOwnerPassword, so it neither asks for a password nor
        // touches a database.
        if (parser.isSet(QStringLiteral("workstation"))) {
            layOutFolders(root, given, groupNamed(parser.value(QStringLiteral("group"))), parser);
            std::printf("Workstation laid out in %s\n", qUtf8Printable(root));
            return 0;
        }
        // The owner's password is asked for once, here, and base carries it to every later step.
        const QString base = withOwnerPassword(given);
        const TSuiteInstallation installation(base, parser.value(QStringLiteral("clerk-role")),
                                              parser.value(QStringLiteral("admin-role")));
        // Only the first of --sql, --unlock-user and --user that is set runs, and each returns
        // without laying out folders.
        if (sqlFile) {
            runSqlFile(parser.value(QStringLiteral("sql")), installation.ConnectionString(QStringLiteral("CFG")));
            return 0;
        }
        if (parser.isSet(QStringLiteral("unlock-user"))) {
            const QString user = parser.value(QStringLiteral("unlock-user"));
            const bool wasLocked = installation.UnlockUser(user);
            std::printf("%s\n", qUtf8Printable(wasLocked ? QStringLiteral("%1 may log in again.").arg(user)
                                                         : QStringLiteral("%1 was not locked.").arg(user)));
            return 0;
        }
        if (parser.isSet(QStringLiteral("user"))) {
            runUserCommand(parser, base, installation.ClerksRole());
            return 0;
        }
        // The group is resolved before Create, so an unknown group name stops setup before any
        // database is laid out.
        const std::optional<gid_t> group = groupNamed(parser.value(QStringLiteral("group")));
        QString leftOut;
        // Only ECvPlantedFile is held back. Any other exception reaches the outer catch and exits
        // with 1, with the folders not laid out.
        try {
            installation.Create();
        } catch (const ECvPlantedFile& planted) {
            // Every other database is laid out, and the folders are.
            leftOut = planted.Message();
        }
        if (postgres) {
            std::printf("Clerks' logins must be members of the role %s.\n", qUtf8Printable(installation.ClerksRole()));
            std::printf("Administrators' logins must be members of the role %s.\n",
                        qUtf8Printable(installation.AdminsRole()));
        }
        // Demo data is filled only when Create finished without a planted file.
        if (parser.isSet(QStringLiteral("demo")) && leftOut.isEmpty())
            TSuiteDemoData(base).Fill();
        // The folders are laid out even when a file was planted, before that problem is reported.
        layOutFolders(root, given, group, parser);
        if (postgres)
            warnOfSharedLogin(TSuiteUsers(base));
        // A planted file still ends the run with status 1, after the folders are laid out, and the
        // success message is not printed.
        if (!leftOut.isEmpty()) {
            std::fprintf(stderr, "permits-setup: %s\n", qUtf8Printable(leftOut));
            return 1;
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "permits-setup: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
    std::printf("Installation laid out in %s\n", qUtf8Printable(root));
    // The demo summary follows only a complete installation, since a planted file has already
    // returned.
    if (parser.isSet(QStringLiteral("demo")))
        std::printf("%s\n", qUtf8Printable(TSuiteDemoData::Summary()));
    return 0;
}
