#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QSqlDatabase;

// The statements setup runs on a connection of its own, each with its values bound in order; a
// failure raises EDatabaseError with the server's text and the statement.
class TSuiteSql
{
public:
    static void Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // The first value of the first row, or an invalid value for no row.
    static QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // The first value of every row, as text.
    static QStringList Column(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
};
