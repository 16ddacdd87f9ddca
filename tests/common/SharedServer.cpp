#include "SharedServer.h"

#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"
#include "TestCluster.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

TSharedServerInstallation::TSharedServerInstallation()
    : m_suffix(TTestCluster::UniqueSuffix()), m_database(QStringLiteral("prt_shared_") + m_suffix),
      m_owner(QStringLiteral("prt_owner_") + m_suffix), m_ownerPassword(QStringLiteral("Owner-Secret-") + m_suffix),
      m_clerks(QStringLiteral("prt_clerks_") + m_suffix), m_admins(QStringLiteral("prt_admins_") + m_suffix),
      m_clerkA(QStringLiteral("prt_a_") + m_suffix), m_clerkB(QStringLiteral("prt_b_") + m_suffix),
      m_administrator(QStringLiteral("prt_chief_") + m_suffix), m_outsider(QStringLiteral("prt_out_") + m_suffix)
{
}

TSharedServerInstallation::~TSharedServerInstallation()
{
    if (!m_created)
        return;
    TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    for (const QString& role : {m_clerkA, m_clerkB, m_administrator, m_outsider, m_admins, m_clerks, m_owner})
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
}

QString TSharedServerInstallation::Base(const QString& role, const QString& password) const
{
    return TTestCluster::Base(m_database, role, password);
}

QString TSharedServerInstallation::ConnectionString(const QString& role, const QString& catalog) const
{
    return Base(role) + QStringLiteral(";Initial Catalog=") + catalog;
}

QStringList TSharedServerInstallation::ServerRecipe(const QString& owner, const QString& ownerPassword,
                                                    const QString& database, const QString& clerks,
                                                    const QString& admins)
{
    return {
        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(owner, ownerPassword),
        QStringLiteral("CREATE DATABASE %1 OWNER %2 ENCODING 'UTF8' LOCALE 'C.UTF-8' TEMPLATE template0")
            .arg(database, owner),
        QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(database),
        QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(clerks),
        QStringLiteral("CREATE ROLE %1 NOLOGIN IN ROLE %2").arg(admins, clerks),
    };
}

QStringList TSharedServerInstallation::DatabaseRecipe(const QString& owner)
{
    return {
        QStringLiteral("REVOKE EXECUTE ON FUNCTION "
                       "pg_advisory_lock(bigint), pg_advisory_lock(int, int), "
                       "pg_advisory_lock_shared(bigint), pg_advisory_lock_shared(int, int), "
                       "pg_try_advisory_lock(bigint), pg_try_advisory_lock(int, int), "
                       "pg_try_advisory_lock_shared(bigint), pg_try_advisory_lock_shared(int, int), "
                       "pg_advisory_xact_lock(bigint), pg_advisory_xact_lock(int, int), "
                       "pg_advisory_xact_lock_shared(bigint), pg_advisory_xact_lock_shared(int, int), "
                       "pg_try_advisory_xact_lock(bigint), pg_try_advisory_xact_lock(int, int), "
                       "pg_try_advisory_xact_lock_shared(bigint), pg_try_advisory_xact_lock_shared(int, int), "
                       "pg_advisory_unlock(bigint), pg_advisory_unlock(int, int), "
                       "pg_advisory_unlock_shared(bigint), pg_advisory_unlock_shared(int, int), "
                       "pg_advisory_unlock_all(), "
                       "lo_create(oid), lo_creat(int), lo_from_bytea(oid, bytea), lo_import(text), "
                       "lo_import(text, oid) "
                       "FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION pg_advisory_lock(int, int), pg_advisory_xact_lock(int, int), "
                       "pg_try_advisory_lock(bigint), pg_advisory_unlock(bigint), lo_create(oid) TO %1")
            .arg(owner),
    };
}

QStringList TSharedServerInstallation::LoginRecipe(const QString& login, const QString& password, const QString& group)
{
    QStringList statements{QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT %2 PASSWORD '%3'")
                               .arg(login)
                               .arg(LoginConnectionLimit)
                               .arg(password)};
    if (!group.isEmpty())
        statements.append(QStringLiteral("GRANT %1 TO %2").arg(group, login));
    return statements;
}

bool TSharedServerInstallation::LayOut()
{
    if (!TTestCluster::IsHandedOver()) {
        m_error = QStringLiteral("No PostgreSQL cluster was handed over; run scripts/test.");
        return false;
    }
    // The administrator's recipe, steps 1 and 3, run as the cluster's administrator; setup (step 2)
    // as the owner.
    m_created = true;
    const auto run = [this](const QStringList& statements, const QString& database) {
        for (const QString& sql : statements)
            if (m_error = TTestCluster::Exec(sql, database); !m_error.isEmpty())
                return false;
        return true;
    };
    const QString maintenance = QStringLiteral("postgres");
    if (!run(ServerRecipe(m_owner, m_ownerPassword, m_database, m_clerks, m_admins), maintenance) ||
        !run(DatabaseRecipe(m_owner), m_database))
        return false;
    try {
        Installation().Create();
        const QList<std::tuple<QString, QString, QString>> logins = {
            {m_clerkA, m_clerks, QLatin1String(ClerkAUser)},
            {m_clerkB, m_clerks, QLatin1String(ClerkBUser)},
            {m_administrator, m_admins, QLatin1String(AdministratorUser)},
            {m_outsider, QString(), QString()},
        };
        for (const auto& [login, group, user] : logins) {
            if (!run(LoginRecipe(login, QLatin1String(LoginPassword), group), maintenance))
                return false;
            if (group.isEmpty())
                continue;
            const QString perNo = QStringLiteral("P-") + user;
            OwnerExec(QStringLiteral("EMPMAST"),
                      QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, FNAME, LNAME, NAME, PrimaryAgency) "
                                     "VALUES (?, ?, 'Pat', ?, ?, 'XY')"),
                      {NewUniqueKey(), perNo, user, QString(user + QStringLiteral(", PAT"))});
            OwnerExec(
                QStringLiteral("EMPMAST"),
                QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, WindowsUserName, "
                               "UseWindowsAuthentication, EncryptedPassword, DbRole) VALUES (?, ?, ?, ?, 1, ?, ?)"),
                {NewUniqueKey(), user, perNo, user, TSuitePasswords::Hash(QStringLiteral("PERMITS26")), login});
        }
    } catch (const Exception& error) {
        m_error = error.Message();
        return false;
    }
    return true;
}

QString TSharedServerInstallation::TryAs(const QString& role, const QString& sql, const QString& catalog) const
{
    QString error;
    RowsChangedAs(role, sql, catalog, error);
    return error;
}

QString TSharedServerInstallation::TryRolledBackAs(const QString& role, const QString& sql,
                                                   const QString& catalog) const
{
    try {
        TCvScopedConnection connection(ConnectionString(role, catalog));
        QSqlQuery query(connection.db());
        if (!query.exec(QStringLiteral("BEGIN")))
            return query.lastError().text();
        const QString error = query.exec(sql) ? QString() : query.lastError().text();
        query.exec(QStringLiteral("ROLLBACK"));
        return error;
    } catch (const Exception& failure) {
        return failure.Message();
    }
}

int TSharedServerInstallation::RowsChangedAs(const QString& role, const QString& sql, const QString& catalog,
                                             QString& error) const
{
    error.clear();
    try {
        TCvScopedConnection connection(ConnectionString(role, catalog));
        QSqlQuery query(connection.db());
        if (query.exec(sql))
            return query.numRowsAffected();
        error = query.lastError().text();
    } catch (const Exception& failure) {
        error = failure.Message();
    }
    return -1;
}

TSuiteInstallation TSharedServerInstallation::Installation() const
{
    return TSuiteInstallation(InstallerBase(), m_clerks, m_admins);
}

std::unique_ptr<TCvSQLDatabase> TSharedServerInstallation::ConnectAs(const QString& role, const QString& catalog) const
{
    auto connection = std::make_unique<TCvSQLDatabase>();
    connection->SetConnectString(ConnectionString(role, catalog));
    connection->Connect();
    return connection;
}

QVariant TSharedServerInstallation::OwnerScalar(const QString& catalog, const QString& sql,
                                                const QVariantList& values) const
{
    return QueryScalar(ConnectAs(m_owner, catalog).get(), sql, values);
}

void TSharedServerInstallation::OwnerExec(const QString& catalog, const QString& sql, const QVariantList& values) const
{
    ConnectAs(m_owner, catalog)->ExecSQL(sql, values);
}

QString TSharedServerInstallation::WriteWorkstationSettings(const QString& folder, const QString& role,
                                                            const QString& extraIni) const
{
    const QString settings = QDir(folder).filePath(QStringLiteral("Corvane.Cfg/Corvane.ini"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Cannot write %1.").arg(settings));
    const QString connection = Base(role, QLatin1String(LoginPassword)) + QStringLiteral(";Initial Catalog=CFG");
    file.write("[DataProvider]\nConnStr=" + connection.toUtf8() + "\n" + extraIni.toUtf8());
    return settings;
}
