#include "CvSqlConnector.h"

#include "CvDataFolder.h"
#include "CvExceptions.h"
#include "CvPostgresProbe.h"
#include "CvServerMessages.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {
void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text());
}

QSqlDatabase openSQLite(const TCvConnectionString& cs, const QString& name, TCvSqlConnector::OpenMode mode)
{
    const QString fileName = TCvConnectionString::SQLiteFileName(cs.DataSource(), cs.InitialCatalog());
    // SQLite would follow a link in the database's name, and make a missing file wherever it led.
    TCvDataFolder folder(cs.DataSource());
    if (!folder.CheckDatabase(cs.InitialCatalog(), mode == TCvSqlConnector::OpenMode::CreateIfMissing))
        throw EDatabaseError(QStringLiteral("Cannot open database \"%1\": the file %2 does not exist.")
                                 .arg(cs.InitialCatalog(), fileName));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(folder.SQLiteName(cs.InitialCatalog()));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000;QSQLITE_OPEN_URI"));
    const auto forget = [&db, &name] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    };
    if (!db.open()) {
        const QSqlError error = db.lastError();
        forget();
        TCvServerMessages::Raise(error, false, QStringLiteral("Cannot open database \"%1\": ").arg(fileName));
    }
    try {
        folder.CheckOpened(db, cs.InitialCatalog(), QStringLiteral("main"));
    } catch (...) {
        forget();
        throw;
    }
    execOrThrow(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // Several programs of one machine share the files: readers never wait for a writer in WAL.
    // The mode stays with the file; a file another process holds busy keeps it for now.
    QSqlQuery wal(db);
    wal.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    return db;
}

constexpr int kConnectTimeout = 10; // seconds

// libpq's options beyond the server, the database and the login, as keywords and values.
using TLibpqOptions = QList<QPair<QString, QString>>;

// A value in libpq's own quoting, so that no path or text adds options of its own.
QString libpqQuoted(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// The workstation's TLS settings as libpq's options: "SSL Mode" (libpq's sslmode: verify-full
// checks the server's certificate and name) and "SSL Root Cert" (the authority trusted for it).
TLibpqOptions tlsOptions(const TCvConnectionString& cs)
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    TLibpqOptions options;
    const QString mode = cs.Value(QStringLiteral("SSL Mode")).trimmed().toLower();
    if (!mode.isEmpty()) {
        if (!modes.contains(mode))
            throw Exception(QStringLiteral("The connection's SSL Mode \"%1\" is not one of %2. Ask your "
                                           "administrator to correct the workstation's connection settings.")
                                .arg(cs.Value(QStringLiteral("SSL Mode")), modes.join(QStringLiteral(", "))));
        options.append({QStringLiteral("sslmode"), mode});
    }
    const QString rootCert = cs.Value(QStringLiteral("SSL Root Cert")).trimmed();
    if (!rootCert.isEmpty()) {
        // the options are separated by semicolons before libpq reads its quoting
        if (rootCert.contains(QLatin1Char(';')))
            throw Exception(QStringLiteral("The connection's SSL Root Cert \"%1\" holds a semicolon, which a "
                                           "file name given to the server's library cannot. Ask your "
                                           "administrator to move the certificate.")
                                .arg(rootCert));
        options.append({QStringLiteral("sslrootcert"), rootCert});
    }
    return options;
}

// A server that goes away unannounced is noticed by keep-alive probes and by data that stays
// unacknowledged, instead of holding the window for the system's default quarter of an hour.
TLibpqOptions connectionOptions(const TCvConnectionString& cs)
{
    return TLibpqOptions{{QStringLiteral("connect_timeout"), QString::number(kConnectTimeout)},
                         {QStringLiteral("application_name"), QStringLiteral("Permits")},
                         {QStringLiteral("keepalives"), QStringLiteral("1")},
                         {QStringLiteral("keepalives_idle"), QStringLiteral("30")},
                         {QStringLiteral("keepalives_interval"), QStringLiteral("10")},
                         {QStringLiteral("keepalives_count"), QStringLiteral("3")},
                         {QStringLiteral("tcp_user_timeout"), QStringLiteral("60000")}} +
           tlsOptions(cs);
}

// The options Qt's driver gives libpq, for asking libpq itself.
TCvPostgresProbe::TOptions probeOptions(const QSqlDatabase& db, const TLibpqOptions& options)
{
    TCvPostgresProbe::TOptions probe;
    const auto add = [&probe](const char* keyword, const QString& value) {
        if (!value.isEmpty())
            probe.emplaceBack(keyword, value.toUtf8());
    };
    add("host", db.hostName());
    add("dbname", db.databaseName());
    add("user", db.userName());
    add("password", db.password());
    if (db.port() != -1)
        add("port", QString::number(db.port()));
    for (const auto& [keyword, value] : options)
        probe.emplaceBack(keyword.toUtf8(), value.toUtf8());
    return probe;
}

// The server, database, login and libpq's further options of a connection string on a Qt connection.
void configure(QSqlDatabase& db, const TCvConnectionString& cs, const TLibpqOptions& options)
{
    QString host = cs.DataSource();
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !host.startsWith(QLatin1Char('/'))) {
        db.setPort(host.mid(colon + 1).toInt());
        host = host.left(colon);
    }
    db.setHostName(host);
    const QString database = cs.Value(QStringLiteral("Database"));
    db.setDatabaseName(database.isEmpty() ? QStringLiteral("corvane") : database);
    const QString integrated = cs.Value(QStringLiteral("Integrated Security"));
    const bool useOsUser = !integrated.isEmpty() &&
                           integrated.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 &&
                           integrated != QLatin1String("0");
    db.setUserName(useOsUser ? TCvSystemInfo::UserName() : cs.Value(QStringLiteral("User ID")));
    if (!useOsUser)
        db.setPassword(cs.Value(QStringLiteral("Password")));
    QStringList qtOptions;
    for (const auto& [keyword, value] : options)
        qtOptions.append(keyword + QLatin1Char('=') + libpqQuoted(value));
    db.setConnectOptions(qtOptions.join(QLatin1Char(';')));
}

QSqlDatabase openPostgreSQL(const TCvConnectionString& cs, const QString& name, TCvSqlConnector::OpenMode mode)
{
    const TLibpqOptions options = connectionOptions(cs);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    configure(db, cs, options);
    QElapsedTimer connecting;
    connecting.start();
    if (!db.open()) {
        const QString error = db.lastError().text();
        // A connection that timed out met none of the failures said in plain words, and asking
        // again would only double the wait.
        const TCvServerMessages::TFailure failure =
            connecting.elapsed() < kConnectTimeout * 1000
                ? TCvPostgresProbe::Diagnose(probeOptions(db, options), kConnectTimeout)
                : TCvServerMessages::TFailure::sfNone;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        TCvServerMessages::Raise(failure, QStringLiteral("Cannot connect to PostgreSQL at %1: ").arg(cs.DataSource()),
                                 error);
    }
    const QString schema = cs.InitialCatalog().toLower();
    execOrThrow(db, QStringLiteral("SET standard_conforming_strings = on"));
    if (mode == TCvSqlConnector::OpenMode::CreateIfMissing) {
        // Laying out again over an installation, every IF NOT EXISTS would say so.
        execOrThrow(db, QStringLiteral("SET client_min_messages = warning"));
        execOrThrow(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema);
    }
    QSqlQuery check(db);
    check.prepare(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"));
    check.addBindValue(schema);
    if (!check.exec() || !check.next())
        throw EDatabaseError(QStringLiteral("Cannot open database \"%1\": the schema %2 does not exist in %3.")
                                 .arg(cs.InitialCatalog(), schema, db.databaseName()));
    execOrThrow(db, QStringLiteral("SET search_path TO ") + schema + QStringLiteral(", public"));
    return db;
}
} // namespace

bool TCvSqlConnector::IsPlainIdentifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString TCvSqlConnector::DatabaseName(const QSqlDatabase& db)
{
    const QString name = db.databaseName();
    return name.startsWith(QLatin1String("file:")) ? QUrl(name).toLocalFile() : name;
}

QString TCvSqlConnector::UniqueConnectionName(const QString& prefix)
{
    static QAtomicInteger<quint64> counter;
    // A companion library loaded into the program carries its own copy of this code, and so its own
    // counter; the counter's address keeps the two sets of names apart in Qt's one registry.
    return prefix + QLatin1Char('#') + QString::number(reinterpret_cast<quintptr>(&counter), 16) + QLatin1Char('.') +
           QString::number(++counter);
}

QSqlDatabase TCvSqlConnector::Open(const QString& connectionString, const QString& connectionName, OpenMode mode)
{
    if (connectionString.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string is empty."));
    const TCvConnectionString cs(connectionString);
    const TCvProvider provider = cs.Provider();
    if (!IsPlainIdentifier(cs.InitialCatalog()))
        throw EDatabaseError(
            QStringLiteral("The connection string names no valid Initial Catalog (\"%1\").").arg(cs.InitialCatalog()));
    QSqlDatabase db = provider == TCvProvider::SQLite ? openSQLite(cs, connectionName, mode)
                                                      : openPostgreSQL(cs, connectionName, mode);
    try {
        if (mode == OpenMode::CreateIfMissing && provider == TCvProvider::PostgreSQL)
            TCvSqlDialect::CreateServerFunctions(db);
        TCvSqlDialect::For(db).RegisterFunctions(db);
    } catch (...) {
        db = QSqlDatabase();
        Close(connectionName);
        throw;
    }
    return db;
}

bool TCvSqlConnector::NeedsPassword(const QString& connectionString)
{
    const TCvConnectionString cs(connectionString);
    if (cs.Provider() != TCvProvider::PostgreSQL)
        return false;
    const TLibpqOptions libpqOptions = connectionOptions(cs);
    const QString name = UniqueConnectionName(QStringLiteral("password"));
    TCvPostgresProbe::TOptions options;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        configure(db, cs, libpqOptions);
        options = probeOptions(db, libpqOptions);
    }
    QSqlDatabase::removeDatabase(name);
    return TCvPostgresProbe::NeedsPassword(options, kConnectTimeout);
}

void TCvSqlConnector::Close(const QString& connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

TCvScopedConnection::TCvScopedConnection(const QString& connectionString, TCvSqlConnector::OpenMode mode)
    : m_name(TCvSqlConnector::UniqueConnectionName(QStringLiteral("scoped")))
{
    m_db = TCvSqlConnector::Open(connectionString, m_name, mode);
}

TCvScopedConnection::~TCvScopedConnection()
{
    m_db = QSqlDatabase();
    TCvSqlConnector::Close(m_name);
}
