#include "SuiteInstallation.h"

#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "SuiteSchema.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>


QString TSuiteInstallation::ConnectionString(const QString& catalog) const
{
    return TCorvaneIni::ApplyConnectionStringOverlay(m_base, QStringLiteral("Initial Catalog=") + catalog);
}

QList<QPair<QString, QString>> TSuiteInstallation::ProgramDatabases()
{
    QList<QPair<QString, QString>> programs;
    for (const QString& catalog : TSuiteSchema::Catalogs())
        programs.append({catalog, catalog});
    return programs;
}

void TSuiteInstallation::Create() const
{
    const TCvConnectionString base(m_base);
    if (base.Provider() == TCvProvider::SQLite && !QDir().mkpath(base.DataSource()))
        throw EDatabaseError(QStringLiteral("Cannot create the data folder %1.").arg(base.DataSource()));

    for (const QString& catalog : TSuiteSchema::Catalogs()) {
        TCvScopedConnection connection(ConnectionString(catalog), TCvSqlConnector::OpenMode::CreateIfMissing);
        if (TCvSqlDialect::For(connection.db()).IsPostgreSQL()) {
            QSqlQuery extension(connection.db());
            if (!extension.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public")))
                throw EDatabaseError(extension.lastError().text());
        }
        TSuiteSchema::Create(connection.db(), catalog);
    }

    TCvScopedConnection cfg(ConnectionString(QStringLiteral("CFG")), TCvSqlConnector::OpenMode::CreateIfMissing);
    QSqlQuery clear(cfg.db());
    if (!clear.exec(QStringLiteral("DELETE FROM ConnectLib")))
        throw EDatabaseError(clear.lastError().text());
    QSqlQuery insert(cfg.db());
    insert.prepare(QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                                  "VALUES (?, ?, '', '', 0)"));
    for (const auto& [programId, catalog] : ProgramDatabases()) {
        insert.addBindValue(programId);
        insert.addBindValue(ConnectionString(catalog));
        if (!insert.exec())
            throw EDatabaseError(insert.lastError().text());
    }
}
