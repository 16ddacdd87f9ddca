/*
 * Reads an administrator's SQL file under strict checks and runs its statements on the
 * configuration connection as one transaction, returning each statement with the rows it changed.
 * ReadFile opens without following links and without blocking, insists on a regular file within
 * MaxFileSize, reads it whole and decodes it as UTF-8. Run splits the text and refuses any
 * statement that begins or ends a transaction before it connects. On PostgreSQL it then bounds
 * lock waits; on SQLite it brackets each statement with total_changes() to count its rows. A
 * failing statement throws before Commit is reached.
 */
#include "SuiteSqlScript.h"

#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "SuiteSetupLocks.h"
#include "SuiteSql.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// SQLite counts every row a statement inserted, updated or deleted, and nothing for the rest; the
// PostgreSQL driver's count is the server's, which for a query is the rows it read.
int rowsChanged(QSqlDatabase& db, QSqlQuery& query, qint64 changesBefore)
{
    // A SELECT counts 0 so rows it only read are not reported as changed; the driver's -1 for an
    // unknown count is clamped to 0.
    if (TCvSqlDialect::For(db).IsPostgreSQL())
        return query.isSelect() ? 0 : qMax(0, query.numRowsAffected());
    // The connection's running total after the statement minus the total read before it: 12 before
    // and 15 after gives 3.
    return int(TSuiteSql::Scalar(db, QStringLiteral("SELECT total_changes()")).toLongLong() - changesBefore);
}

// A statement that ends or splits the file's transaction would leave part of the file done when a
// later one fails.
bool controlsTransaction(const QString& statement)
{
    static const QRegularExpression firstWord(QStringLiteral("^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(\\w+)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QStringList control{QStringLiteral("BEGIN"),     QStringLiteral("START"),    QStringLiteral("COMMIT"),
                                     QStringLiteral("END"),       QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),
                                     QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE")};
    return control.contains(firstWord.match(statement).captured(1), Qt::CaseInsensitive);
}
} // namespace

QString TSuiteSqlScript::ReadFile(const QString& path)
{
    // Non-blocking, so that a FIFO in its place cannot hold setup before it is refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // ELOOP comes from O_NOFOLLOW when the last component of the path is a symbolic link.
    if (fd < 0)
        throw Exception(errno == ELOOP ? QStringLiteral("%1 is a symbolic link; give the file itself.").arg(path)
                                       : QStringLiteral("Cannot open %1: %2").arg(path, systemError()));
    // Closes the descriptor on every way out, including each throw below.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, systemError()));
    if (!S_ISREG(status.st_mode))
        throw Exception(QStringLiteral("%1 is not a regular file.").arg(path));
    if (status.st_size > MaxFileSize)
        throw Exception(QStringLiteral("%1 is larger than %2 bytes.").arg(path).arg(MaxFileSize));
    QByteArray bytes;
    char buffer[65536];
    // One byte past the bound tells a file that grew since fstat.
    while (bytes.size() <= MaxFileSize) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, systemError()));
        if (read == 0)
            break;
        bytes.append(buffer, read);
    }
    // Checked again because the file may have grown after fstat; the loop above stops as soon as
    // the bound is passed, so at most one extra buffer is held.
    if (bytes.size() > MaxFileSize)
        throw Exception(QStringLiteral("%1 is larger than %2 bytes.").arg(path).arg(MaxFileSize));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 is refused rather than kept as replacement characters.
    if (decoder.hasError())
        throw Exception(QStringLiteral("%1 is not UTF-8 text.").arg(path));
    return text;
}

QList<TSuiteSqlScript::TResult> TSuiteSqlScript::Run(const QString& sql) const
{
    const QStringList statements = TCvSqlDialect::SplitStatements(sql);
    if (statements.isEmpty())
        throw Exception(QStringLiteral("The file holds no SQL statement."));
    // Every statement is checked before any connection opens, so a refused file touches nothing;
    // statements are counted from 1 in the message.
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (controlsTransaction(statements.at(i)))
            throw Exception(QStringLiteral("Statement %1 begins or ends a transaction; the file runs as one "
                                           "transaction of its own, so leave it out. Nothing was done.\nSQL: %2")
                                .arg(i + 1)
                                .arg(statements.at(i)));
    TCvScopedConnection connection(m_connection);
    QSqlDatabase& db = connection.db();
    TCvTransaction transaction(db);
    const bool postgres = TCvSqlDialect::For(db).IsPostgreSQL();
    // Bounds each lock wait for this whole transaction, so a statement that meets a clerk's lock
    // fails instead of hanging.
    if (postgres)
        TSuiteSetupLocks::LimitWaits(db);
    QList<TResult> results;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString& statement = statements.at(i);
        // Only SQLite needs the total before each statement; PostgreSQL's count comes from the
        // query itself.
        const qint64 changesBefore =
            postgres ? 0 : TSuiteSql::Scalar(db, QStringLiteral("SELECT total_changes()")).toLongLong();
        QSqlQuery query(db);
        // Throwing here skips Commit, so none of the file's earlier statements is committed.
        if (!query.exec(statement))
            throw EDatabaseError(QStringLiteral("Statement %1 failed, so nothing of the file was done: %2\nSQL: %3")
                                     .arg(i + 1)
                                     .arg(query.lastError().text(), statement));
        results.append({statement, rowsChanged(db, query, changesBefore)});
    }
    transaction.Commit();
    return results;
}
