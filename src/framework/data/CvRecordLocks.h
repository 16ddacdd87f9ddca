#pragma once

#include <memory>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

// Who holds a record lock, as every workstation of the suite can read it.
struct TCvLockHolder
{
    QString DatabaseName;
    QString TableName;
    QString UniqueKey;
    QString ComputerName;
    QString UserName;
    QString ProgramName;
    QDateTime TimeLocked;

    // The widths of the text fields, as every program of the suite writes them.
    static constexpr int DatabaseNameWidth = 30;
    static constexpr int TableNameWidth = 100;
    static constexpr int UniqueKeyWidth = 22;
    static constexpr int ComputerNameWidth = 30;
    static constexpr int UserNameWidth = 30;
    static constexpr int ProgramNameWidth = 30;

    // This process's holder fields for a row, each cut to its column width.
    static TCvLockHolder ForThisProcess(const QString& database, const QString& table, const QString& key);
};

// Record locks of one connection. A lock is visible to every program on the same databases, is
// taken in one atomic step, and goes with its holder: release, disconnect or a crashed process.
// A second taker, on another connection or this one, is refused. Locks never depend on a
// transaction of the connection.
class TCvRecordLocks
{
public:
    virtual ~TCvRecordLocks() = default;

    // The lock's name for a row: database and table without regard to case, the key as it is.
    static QString LockName(const QString& database, const QString& table, const QString& key);

    // True when the lock was taken; false when someone (here or elsewhere) holds it.
    // Raises EDatabaseError when the lock store itself fails; Exception, with the administrator's
    // message, for a lock folder or file that is not the installation's.
    virtual bool TryAcquire(const QString& lockName, const TCvLockHolder& holder) = 0;
    // The current holder, when it can be read.
    virtual std::optional<TCvLockHolder> Holder(const QString& lockName) = 0;
    // Never raises: a lock that is already gone is no error.
    virtual void Release(const QString& lockName) = 0;
    // Releases everything this connection holds.
    virtual void ReleaseAll() = 0;
    bool IsHeldHere(const QString& lockName) const { return m_held.contains(lockName); }
    // Asks the lock store whether this connection still holds the lock: a lost lock session is
    // connected again and the lock re-taken, but only when nobody took it meanwhile. Raises
    // ECvConnectionLost when the lock store does not answer.
    virtual bool StillHeld(const QString& lockName) = 0;

protected:
    QSet<QString> m_held;
};

// SQLite: flock on one file per lock in the lock folder beside the databases, holding the holder's
// row. The kernel frees a flock when its process dies; POSIX fcntl locks are avoided because
// closing any descriptor of the file would drop them.
class TCvFileRecordLocks : public TCvRecordLocks
{
public:
    // A lock folder that is a link, not the installation owner's or not sticky is refused: every
    // lock then raises the administrator's message and nothing is written there.
    explicit TCvFileRecordLocks(const QString& lockFolder);
    ~TCvFileRecordLocks() override;
    TCvFileRecordLocks(const TCvFileRecordLocks&) = delete;
    TCvFileRecordLocks& operator=(const TCvFileRecordLocks&) = delete;

    bool TryAcquire(const QString& lockName, const TCvLockHolder& holder) override;
    std::optional<TCvLockHolder> Holder(const QString& lockName) override;
    void Release(const QString& lockName) override;
    void ReleaseAll() override;
    bool StillHeld(const QString& lockName) override;

    // Lays out a lock folder that every account of the installation can use: it takes the owner
    // and group of the data folder and hands the group on to its files. A name that is no folder
    // of the installation (a link, a file, another account's folder that cannot be handed back) is
    // left as it is: returns why, or an empty text when the folder is laid out. Raises
    // EDatabaseError when the data folder or the lock folder cannot be read or changed.
    static QString LayOut(const QString& lockFolder);
    // Removes files no live holder has locked (left by crashed holders) and, for the
    // installation's owner, files a member planted that nobody holds; one this account cannot
    // read stays, since nothing tells whether it is held.
    void RemoveStaleFiles();

private:
    void OpenFolder();
    bool RemovePlantedFile(const QByteArray& name, const struct stat& found);
    gid_t FolderGroup() const;
    static QByteArray FileName(const QString& lockName);
    QString FileFor(const QString& lockName) const;

    QString m_folder;
    int m_folderFd = -1;
    QString m_refusal;
    bool m_removesPlanted = false;
    bool m_unnamedFiles = false; // its file system makes unnamed files: ours never name nobody there
    QHash<QString, int> m_descriptors;
};

class TCvAdvisoryLockSession;

// PostgreSQL: a session advisory lock keyed by a hash of the lock name, taken on a session of its
// own (so no transaction can touch it), plus an unlogged row naming the holder. Every connection
// of the process to one server database shares that lock session. The server bounds the locks one
// login holds at once; past the bound TryAcquire raises ECvDBLockError with BoundReachedMessage().
class TCvAdvisoryRecordLocks : public TCvRecordLocks
{
public:
    // connectionString: the connection's own, for the lock session.
    explicit TCvAdvisoryRecordLocks(const QString& connectionString);
    ~TCvAdvisoryRecordLocks() override;

    bool TryAcquire(const QString& lockName, const TCvLockHolder& holder) override;
    std::optional<TCvLockHolder> Holder(const QString& lockName) override;
    void Release(const QString& lockName) override;
    void ReleaseAll() override;
    bool StillHeld(const QString& lockName) override;

    // The table of holders, as the installation creates it for every role of the suite.
    static QString HolderTableDefinition();
    static QString HolderTable();
    // What a clerk whose login holds as many record locks as the server allows is told.
    static QString BoundReachedMessage();

private:
    std::shared_ptr<TCvAdvisoryLockSession> m_session;
};
