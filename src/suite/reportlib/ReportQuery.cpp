/*
 * Turns the program's parameter text into a name-to-value lookup and runs a report's SQL with it,
 * binding each placeholder by name and copying every result row into an in-memory source keyed by
 * column name. Run connects through the installation's configuration when the caller gives no
 * connection string; otherwise it uses that string, optionally with the report's database as its
 * Initial Catalog.
 */
#include "ReportQuery.h"

#include "CorvaneCfg.h"
#include "CvConfigInfo.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "ReportFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QHash<QString, QString> TReportQuery::ParseParameters(const QString& text)
{
    QHash<QString, QString> parameters;
    for (const QString& line : text.split(QStringLiteral("\n"))) {
        QString entry = line;
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // A line with no '=', or one that starts with it, is skipped. Only the name is trimmed and
        // lower-cased, so " From = 10" gives "from" → " 10". A repeated name keeps its last value.
        if (equals > 0)
            parameters.insert(entry.left(equals).trimmed().toLower(), entry.mid(equals + 1));
    }
    return parameters;
}

TReportMemorySource TReportQuery::Run(const TReportFile& report, const QHash<QString, QString>& parameters,
                                      const TReportConnection& connection, TReportProgress* progress)
{
    TCvConfigInfo config;
    TCvSQLDatabase db;
    if (connection.ConnectionString.isEmpty()) {
        db.SetCvConfigInfo(&config);
        db.SetProgramName(report.Database);
    } else {
        db.SetConnectString(connection.AllowDatabaseOverride
                                ? TCorvaneIni::ApplyConnectionStringOverlay(
                                      connection.ConnectionString, QStringLiteral("Initial Catalog=") + report.Database)
                                : connection.ConnectionString);
    }
    db.Connect();
    TCvMSQuery statement;
    statement.SetConnection(&db);
    statement.SetSQLText(report.Sql);
    QStringList order;
    // FinalSQL lists the parameter names in placeholder order, and values are bound by position in
    // that order; a name missing from parameters binds null.
    const QString sql = statement.FinalSQL(&order);

    QSqlQuery query(db.Db());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text());
    for (const QString& name : order) {
        const auto found = parameters.constFind(name.toLower());
        query.addBindValue(found == parameters.constEnd() ? QVariant() : QVariant(*found));
    }
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());

    TReportMemorySource rows;
    const QSqlRecord record = query.record();
    int read = 0;
    while (query.next()) {
        QVariantMap row;
        for (int column = 0; column < record.count(); ++column)
            row.insert(record.fieldName(column), query.value(column));
        rows.Append(row);
        ++read;
        // Step runs only every 500 rows (at 500, 1000, …), so a result of 499 rows never reports
        // progress.
        if (progress && read % 500 == 0 && !progress->Step(read))
            throw EReportCancelled(QStringLiteral("The report was cancelled."));
    }
    // next() also stops on a failed fetch; this check tells such a failure from the end of the
    // rows.
    if (query.lastError().isValid())
        throw EDatabaseError(query.lastError().text());
    return rows;
}
