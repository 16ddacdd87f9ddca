#pragma once

#include <QString>
#include <QStringList>

enum class TCvProvider
{
    SQLite,
    PostgreSQL
};

// A suite connection string, name=value pairs joined by ";", read for what a connection needs.
// Keys: Provider, Data Source (SQLite: the folder of the database files; PostgreSQL: host or
// host:port), Initial Catalog (the suite database), Database (PostgreSQL: the database holding the
// suite's schemas, default "corvane"), User ID, Password, Integrated Security.
class TCvConnectionString
{
public:
    explicit TCvConnectionString(const QString& text);

    QString Value(const QString& name) const;
    // Raises EDatabaseError naming the supported providers when the provider is another one.
    TCvProvider Provider() const;
    QString DataSource() const { return Value(QStringLiteral("Data Source")); }
    QString InitialCatalog() const { return Value(QStringLiteral("Initial Catalog")); }
    QString Text() const { return m_text; }

    // The SQLite file of a suite database in the data folder.
    static QString SQLiteFileName(const QString& folder, const QString& catalog);
    // The suite's databases: on SQLite the files of the data folder, on PostgreSQL its schemas.
    static QStringList SuiteCatalogs();

private:
    QString m_text;
};
