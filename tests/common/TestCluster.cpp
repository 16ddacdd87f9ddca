/*
 * Reaches the PostgreSQL cluster that the test script hands over through PR_TEST_PG_HOST,
 * PR_TEST_PG_PORT and PR_TEST_PG_USER. It builds the program's connection strings for that cluster
 * and runs single statements on it as the cluster's administrator. Each statement gets a new Qt
 * SQL connection under its own name, and that connection is removed again before the call returns.
 */
#include "TestCluster.h"

#include "CvSqlConnector.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}
} // namespace

bool TTestCluster::IsHandedOver()
{
    // Only the port is checked, so a handed-over cluster may still have an empty host or user.
    return !env("PR_TEST_PG_PORT").isEmpty();
}

QString TTestCluster::ServerPart()
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;User ID=%3")
        .arg(env("PR_TEST_PG_HOST"), env("PR_TEST_PG_PORT"), env("PR_TEST_PG_USER"));
}

QString TTestCluster::Base(const QString& database, const QString& role, const QString& password)
{
    return QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Database=%3;User ID=%4%5")
        .arg(env("PR_TEST_PG_HOST"), env("PR_TEST_PG_PORT"), database, role,
             password.isEmpty() ? QString() : QStringLiteral(";Password=") + password);
}

QString TTestCluster::UniqueSuffix()
{
    static int counter = 0;
    // Example: in process 4321, on the second call, at a time whose milliseconds end in 00042, the
    // suffix is "4321_2_42". The counter keeps apart calls made within the same millisecond.
    return QStringLiteral("%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
}

QString TTestCluster::Exec(const QString& sql, const QString& database)
{
    const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("test-admin"));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(env("PR_TEST_PG_HOST"));
        db.setPort(env("PR_TEST_PG_PORT").toInt());
        db.setUserName(env("PR_TEST_PG_USER"));
        db.setDatabaseName(database);
        if (!db.open())
            error = db.lastError().text();
        else if (QSqlQuery query(db); !query.exec(sql))
            error = query.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}
