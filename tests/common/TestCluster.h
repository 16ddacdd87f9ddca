#pragma once

#include <QString>

// The PostgreSQL cluster scripts/test started for the tests (PR_TEST_PG_HOST, PR_TEST_PG_PORT,
// PR_TEST_PG_USER), reached as its administrator.
class TTestCluster
{
public:
    static bool IsHandedOver();
    // "Provider=PostgreSQL;Data Source=host:port;User ID=user", without a database.
    static QString ServerPart();
    // "Provider=PostgreSQL;Data Source=host:port;Database=database;User ID=role[;Password=...]",
    // without "Initial Catalog": how an installation's own logins reach it.
    static QString Base(const QString& database, const QString& role, const QString& password = QString());
    // A suffix for the names of databases and roles, unique to this process and call: tests run
    // concurrently on one cluster.
    static QString UniqueSuffix();
    // Runs one statement as the cluster's administrator on a connection of its own to database (the
    // maintenance database unless named); the error text, empty on success.
    static QString Exec(const QString& sql, const QString& database = QStringLiteral("postgres"));
};
