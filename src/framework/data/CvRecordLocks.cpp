#include "CvRecordLocks.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSystemInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kHolderTable = QStringLiteral("public.cv_record_locks");

QString holderToText(const TCvLockHolder& h)
{
    QStringList lines{h.DatabaseName, h.TableName, h.UniqueKey, h.ComputerName, h.UserName, h.ProgramName,
                      h.TimeLocked.toString(Qt::ISODateWithMs)};
    for (QString& line : lines)
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

std::optional<TCvLockHolder> holderFromText(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 7)
        return std::nullopt;
    return TCvLockHolder{lines[0], lines[1], lines[2], lines[3], lines[4], lines[5],
                         QDateTime::fromString(lines[6], Qt::ISODateWithMs)};
}

bool sameFile(int fd, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
} // namespace

TCvLockHolder TCvLockHolder::ForThisProcess(const QString& database, const QString& table, const QString& key)
{
    return {database.left(30),
            table.left(100),
            key.left(22),
            TCvSystemInfo::ComputerName().left(30),
            TCvSystemInfo::UserName().left(30),
            QFileInfo(TCvSystemInfo::ProgramFileName()).fileName().left(30),
            TCvClock::Instance().Now()};
}

QString TCvRecordLocks::LockName(const QString& database, const QString& table, const QString& key)
{
    return QStringLiteral("##LOCK-") + database.toUpper() + QLatin1Char('.') + table.toUpper() + QLatin1Char('.') + key;
}

// ---- SQLite: files with flock ----

TCvFileRecordLocks::TCvFileRecordLocks(const QString& lockFolder) : m_folder(lockFolder)
{
    QDir().mkpath(m_folder);
}

TCvFileRecordLocks::~TCvFileRecordLocks()
{
    ReleaseAll();
}

QString TCvFileRecordLocks::FileFor(const QString& lockName) const
{
    const QByteArray hash = QCryptographicHash::hash(lockName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".lock"));
}

bool TCvFileRecordLocks::TryAcquire(const QString& lockName, const TCvLockHolder& holder)
{
    if (m_held.contains(lockName))
        return false;
    const QString path = FileFor(lockName);
    const QByteArray encoded = QFile::encodeName(path);
    // A releasing holder unlinks the file; whoever locked the unlinked file must try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EDatabaseError(QStringLiteral("Cannot open the lock file %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return false;
            throw EDatabaseError(QStringLiteral("Cannot lock %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        const QByteArray row = holderToText(holder).toUtf8();
        if (ftruncate(fd, 0) != 0 || pwrite(fd, row.constData(), row.size(), 0) != row.size()) {
            const int error = errno;
            ::unlink(encoded.constData());
            ::close(fd);
            throw EDatabaseError(QStringLiteral("Cannot write the lock file %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        m_descriptors.insert(lockName, fd);
        m_held.insert(lockName);
        return true;
    }
    return false;
}

std::optional<TCvLockHolder> TCvFileRecordLocks::Holder(const QString& lockName)
{
    QFile file(FileFor(lockName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return holderFromText(QString::fromUtf8(file.readAll()));
}

void TCvFileRecordLocks::Release(const QString& lockName)
{
    const auto it = m_descriptors.find(lockName);
    if (it == m_descriptors.end())
        return;
    ::unlink(QFile::encodeName(FileFor(lockName)).constData());
    ::close(it.value());
    m_descriptors.erase(it);
    m_held.remove(lockName);
}

void TCvFileRecordLocks::ReleaseAll()
{
    const QStringList names = m_descriptors.keys();
    for (const QString& name : names)
        Release(name);
}

// ---- PostgreSQL: advisory locks on a session of their own ----

TCvAdvisoryRecordLocks::TCvAdvisoryRecordLocks(const QString& connectionString)
    : m_connectionString(connectionString), m_sessionName(TCvSqlConnector::UniqueConnectionName(QStringLiteral("locks")))
{
}

TCvAdvisoryRecordLocks::~TCvAdvisoryRecordLocks()
{
    ReleaseAll();
    DropPrepared();
    if (m_session.isValid()) {
        m_session = QSqlDatabase();
        TCvSqlConnector::Close(m_sessionName);
    }
}

qint64 TCvAdvisoryRecordLocks::LockKey(const QString& lockName)
{
    const QByteArray hash = QCryptographicHash::hash(lockName.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<qint64>(hash.constData());
}

void TCvAdvisoryRecordLocks::DropPrepared()
{
    m_take.reset();
    m_release.reset();
}

QSqlQuery& TCvAdvisoryRecordLocks::Prepared(std::unique_ptr<QSqlQuery>& query, const QString& sql)
{
    if (!query) {
        auto prepared = std::make_unique<QSqlQuery>(Session());
        if (!prepared->prepare(sql))
            throw EDatabaseError(prepared->lastError().text());
        query = std::move(prepared);
    }
    return *query;
}

QSqlDatabase& TCvAdvisoryRecordLocks::Session()
{
    if (m_session.isValid() && m_session.isOpen())
        return m_session;
    DropPrepared();
    m_session = TCvSqlConnector::Open(m_connectionString, m_sessionName);
    QSqlQuery exists(m_session);
    if (exists.exec(QStringLiteral("SELECT to_regclass('") + kHolderTable + QStringLiteral("') IS NOT NULL")) &&
        exists.next() && exists.value(0).toBool())
        return m_session;
    QSqlQuery create(m_session);
    // Two sessions may create it at once; the loser's error is harmless once the table exists.
    if (!create.exec(QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS ") + kHolderTable +
                     QStringLiteral(" (LockName text PRIMARY KEY, DatabaseName varchar(30), TableName varchar(100), "
                                    "UniqueKey varchar(22), ComputerName varchar(30), UserName varchar(30), "
                                    "ProgramName varchar(30), TimeLocked timestamp(3))"))) {
        QSqlQuery again(m_session);
        if (!again.exec(QStringLiteral("SELECT to_regclass('") + kHolderTable + QStringLiteral("') IS NOT NULL")) ||
            !again.next() || !again.value(0).toBool())
            throw EDatabaseError(create.lastError().text());
    }
    return m_session;
}

bool TCvAdvisoryRecordLocks::TryAcquire(const QString& lockName, const TCvLockHolder& holder)
{
    // Advisory locks are re-entrant within a session, so this connection's own locks are refused here.
    if (m_held.contains(lockName))
        return false;
    // One round trip: the holder row is written only when the advisory lock was granted. A row left
    // by a crashed holder is overwritten, since its lock went with its session.
    QSqlQuery& query = Prepared(m_take, QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock(?) AS got) "
                                 "INSERT INTO ") + kHolderTable +
                  QStringLiteral(" (LockName, DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                                 "TimeLocked) SELECT ?, ?, ?, ?, ?, ?, ?, ? FROM l WHERE l.got "
                                 "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = EXCLUDED.DatabaseName, "
                                 "TableName = EXCLUDED.TableName, UniqueKey = EXCLUDED.UniqueKey, "
                                 "ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
                                 "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked RETURNING 1"));
    int position = 0;
    for (const QVariant& value : {QVariant(LockKey(lockName)), QVariant(lockName), QVariant(holder.DatabaseName),
                                  QVariant(holder.TableName), QVariant(holder.UniqueKey), QVariant(holder.ComputerName),
                                  QVariant(holder.UserName), QVariant(holder.ProgramName), QVariant(holder.TimeLocked)})
        query.bindValue(position++, value);
    if (!query.exec()) {
        const QString error = query.lastError().text();
        DropPrepared();
        throw EDatabaseError(error);
    }
    const bool granted = query.next();
    query.finish();
    if (granted)
        m_held.insert(lockName);
    return granted;
}

std::optional<TCvLockHolder> TCvAdvisoryRecordLocks::Holder(const QString& lockName)
{
    try {
        QSqlQuery query(Session());
        query.prepare(QStringLiteral("SELECT DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                                     "TimeLocked FROM ") + kHolderTable + QStringLiteral(" WHERE LockName = ?"));
        query.addBindValue(lockName);
        if (!query.exec() || !query.next())
            return std::nullopt;
        return TCvLockHolder{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                             query.value(6).toDateTime()};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void TCvAdvisoryRecordLocks::Release(const QString& lockName)
{
    if (!m_held.remove(lockName) || !m_session.isValid() || !m_session.isOpen())
        return;
    try {
        QSqlQuery& query = Prepared(m_release, QStringLiteral("WITH d AS (DELETE FROM ") + kHolderTable +
                                                   QStringLiteral(" WHERE LockName = ?) SELECT pg_advisory_unlock(?)"));
        query.bindValue(0, lockName);
        query.bindValue(1, LockKey(lockName));
        const bool done = query.exec();
        query.finish();
        if (!done)
            DropPrepared(); // a lost session has dropped the lock already
    } catch (const Exception&) {
        DropPrepared();
    }
}

void TCvAdvisoryRecordLocks::ReleaseAll()
{
    const QStringList names = m_held.values();
    for (const QString& name : names)
        Release(name);
}
