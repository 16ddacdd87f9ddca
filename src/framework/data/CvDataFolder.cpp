#include "CvDataFolder.h"

#include "CvExceptions.h"
#include "CvSystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr mode_t kDatabaseFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;

// The files SQLite keeps beside a database, opened by their paths too. SQLite refuses a link
// there itself, but in words that name nothing.
const char* const kSideFiles[] = {"-wal", "-shm", "-journal"};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray databaseFileName(const QString& catalog)
{
    return QFile::encodeName(catalog.toLower() + QStringLiteral(".db"));
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3* const*>(handle.constData())
               : nullptr;
}

bool isEntry(const struct stat& entry, dev_t device, ino_t inode)
{
    return entry.st_dev == device && entry.st_ino == inode;
}
} // namespace

TCvDataFolder::TCvDataFolder(const QString& folder) : m_folder(folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || ::fstat(m_fd, &m_info) != 0) {
        const int error = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        throw EDatabaseError(QStringLiteral("Cannot open the data folder %1: %2").arg(folder, errorText(error)));
    }
}

TCvDataFolder::~TCvDataFolder()
{
    for (const int checked : std::as_const(m_checked))
        ::close(checked);
    ::close(m_fd);
}

QString TCvDataFolder::FilePath(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

QString TCvDataFolder::WhyNotTheInstallations(const struct stat& entry, const struct stat& folder)
{
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISREG(entry.st_mode))
        return QStringLiteral("not a regular file");
    if (entry.st_nlink != 1)
        return QStringLiteral("a file with a second name");
    if (entry.st_uid != folder.st_uid && entry.st_uid != 0)
        return QStringLiteral("a file of %1, not of the installation's owner")
            .arg(TCvSystemInfo::AccountName(entry.st_uid));
    return QString();
}

void TCvDataFolder::RaisePlanted(const QByteArray& name, const QString& why) const
{
    struct stat entry
    {
    };
    const QString owner = ::fstatat(m_fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0
                              ? TCvSystemInfo::AccountName(entry.st_uid)
                              : QStringLiteral("nobody known");
    throw ECvPlantedFile(QStringLiteral("The database file %1, owned by %2, is not one this installation made (%3); "
                                        "ask the administrator to remove it and run setup again.")
                             .arg(FilePath(QFile::decodeName(name)), owner, why));
}

bool TCvDataFolder::CheckDatabase(const QString& catalog, bool create)
{
    const QByteArray name = databaseFileName(catalog);
    // Members' programs make these files, so they may be any member's; looked at first, so that
    // nothing is made for a database refused.
    for (const char* suffix : kSideFiles) {
        const QByteArray side = name + suffix;
        struct stat beside
        {
        };
        if (::fstatat(m_fd, side.constData(), &beside, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISREG(beside.st_mode) || beside.st_nlink != 1))
            RaisePlanted(side, WhyNotTheInstallations(beside, m_info));
    }
    // The entry is held by a path descriptor, which opens no file: closing a descriptor of a file
    // would end every lock SQLite holds on it in this process. Held, its inode is not reused.
    constexpr int kEntry = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(m_fd, name.constData(), kEntry);
    bool made = false;
    if (fd < 0 && errno == ENOENT && create) {
        const int file = ::openat(m_fd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                  kDatabaseFileMode);
        made = file >= 0;
        if (made || errno == EEXIST) { // else a link to nowhere, looked at below
            if (made)
                ::close(file); // new: nobody holds a lock on it
            fd = ::openat(m_fd, name.constData(), kEntry);
        }
    }
    if (fd < 0) {
        if (errno == ENOENT && !create)
            return false;
        throw EDatabaseError(
            QStringLiteral("Cannot open %1: %2").arg(FilePath(QFile::decodeName(name)), errorText(errno)));
    }
    struct stat entry
    {
    };
    if (::fstat(fd, &entry) != 0) {
        const int error = errno;
        ::close(fd);
        throw EDatabaseError(
            QStringLiteral("Cannot read %1: %2").arg(FilePath(QFile::decodeName(name)), errorText(error)));
    }
    // The file made here is this account's, whoever owns the folder.
    const bool madeHere = made && S_ISREG(entry.st_mode) && entry.st_nlink == 1 && entry.st_uid == ::geteuid();
    if (const QString why = WhyNotTheInstallations(entry, m_info); !why.isEmpty() && !madeHere) {
        ::close(fd);
        RaisePlanted(name, why);
    }
    if (const auto held = m_checked.constFind(catalog.toLower()); held != m_checked.constEnd())
        ::close(*held);
    m_checked.insert(catalog.toLower(), fd);
    return true;
}

QString TCvDataFolder::SQLiteName(const QString& catalog) const
{
    // A missing file was made here: SQLite only opens.
    return QUrl::fromLocalFile(QFileInfo(FilePath(QFile::decodeName(databaseFileName(catalog)))).absoluteFilePath())
               .toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

void TCvDataFolder::CheckOpened(const QSqlDatabase& db, const QString& catalog, const QString& schema) const
{
    const QByteArray name = databaseFileName(catalog);
    const auto held = m_checked.constFind(catalog.toLower());
    sqlite3* handle = sqliteHandle(db);
    const QByteArray schemaName = schema.toUtf8();
    const char* opened = handle ? sqlite3_db_filename(handle, schemaName.constData()) : nullptr;
    struct stat checked
    {
    };
    struct stat now
    {
    };
    const bool found = ::fstatat(m_fd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    bool same = false;
    if (held != m_checked.constEnd() && ::fstat(*held, &checked) == 0 && found && opened && *opened) {
        // SQLite follows a link in the name before it opens the file: the file it opened bears the
        // entry's name in this folder, or it is elsewhere. And it is the entry checked, still there.
        const QByteArray path(opened);
        const qsizetype slash = path.lastIndexOf('/');
        struct stat folder
        {
        };
        int moved = 1;
        same = slash >= 0 && path.mid(slash + 1) == name &&
               ::stat(slash == 0 ? "/" : path.left(slash).constData(), &folder) == 0 &&
               isEntry(folder, m_info.st_dev, m_info.st_ino) && isEntry(now, checked.st_dev, checked.st_ino) &&
               sqlite3_file_control(handle, schemaName.constData(), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
               moved == 0;
    }
    if (same)
        return;
    const QString why = found ? WhyNotTheInstallations(now, m_info) : QString();
    RaisePlanted(name, why.isEmpty() ? QStringLiteral("put in its place while it was opened") : why);
}
