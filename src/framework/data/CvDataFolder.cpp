#include "CvDataFolder.h"

#include "CvExceptions.h"
#include "CvSystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

// Which file each database is, one "device inode name" line each. Its name matches no "*.db*".
constexpr char kRecordName[] = "databases.record";
constexpr mode_t kRecordMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
constexpr qsizetype kRecordLimit = 64 * 1024;

const QString kSecondName = QStringLiteral("a file with a second name");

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

QString TCvDataFolder::WhyNotTheInstallations(const QByteArray& name, const struct stat& entry) const
{
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISREG(entry.st_mode))
        return QStringLiteral("not a regular file");
    // A second name given elsewhere to the installation's own file stops nobody; one of another
    // file given here would have SQLite write through it.
    if (entry.st_nlink != 1 && !IsRecorded(name, entry))
        return kSecondName;
    if (entry.st_uid != m_info.st_uid && entry.st_uid != 0)
        return QStringLiteral("a file of %1, not of the installation's owner")
            .arg(TCvSystemInfo::AccountName(entry.st_uid));
    return QString();
}

bool TCvDataFolder::IsRecorded(const QByteArray& name, const struct stat& entry) const
{
    if (!m_recorded)
        ReadRecord();
    const auto found = m_recorded->constFind(name);
    return found != m_recorded->constEnd() && isEntry(entry, found->first, found->second);
}

void TCvDataFolder::ReadRecord() const
{
    m_recorded.emplace();
    const int fd = ::openat(m_fd, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return; // none yet: every file with a second name is refused
    QFile file;
    struct stat info
    {
    };
    // Believed only when no member could have written it or put it here: the owner's (or root's),
    // writable by nobody else. A second name given to it elsewhere changes neither.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_uid != m_info.st_uid && info.st_uid != 0) ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QList<QByteArray> lines = file.read(kRecordLimit).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        bool deviceRead = false;
        bool inodeRead = false;
        const qulonglong device = fields.value(0).toULongLong(&deviceRead);
        const qulonglong inode = fields.value(1).toULongLong(&inodeRead);
        if (fields.size() == 3 && deviceRead && inodeRead)
            m_recorded->insert(fields[2], {dev_t(device), ino_t(inode)});
    }
}

QString TCvDataFolder::RecordName()
{
    return QString::fromLatin1(kRecordName);
}

void TCvDataFolder::RecordDatabases(const QStringList& catalogs)
{
    QByteArray text;
    QHash<QByteArray, std::pair<dev_t, ino_t>> recorded;
    for (const QString& catalog : catalogs) {
        const QByteArray name = databaseFileName(catalog);
        struct stat entry
        {
        };
        // What is the installation's now, by the record before: a database restored from a backup
        // (one name) is recorded anew, another file's second name never.
        if (::fstatat(m_fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            !WhyNotTheInstallations(name, entry).isEmpty())
            continue;
        recorded.insert(name, {entry.st_dev, entry.st_ino});
        text += QByteArray::number(qulonglong(entry.st_dev)) + ' ' + QByteArray::number(qulonglong(entry.st_ino)) +
                ' ' + name + '\n';
    }
    // Written whole under a name of its own, then put in place of the record before; in the
    // sticky folder no member can take it away or replace it.
    const auto fail = [this](int error) {
        throw EDatabaseError(
            QStringLiteral("Cannot record the database files in %1: %2").arg(FilePath(RecordName()), errorText(error)));
    };
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
        temporary = QByteArray(kRecordName) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      kRecordMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(errno);
    const bool written = ::fchmod(fd, kRecordMode) == 0 &&
                         ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
    const int error = written ? 0 : (errno ? errno : EIO);
    ::close(fd);
    if (!written || ::renameat(m_fd, temporary.constData(), m_fd, kRecordName) != 0) {
        const int failed = written ? errno : error;
        ::unlinkat(m_fd, temporary.constData(), 0);
        fail(failed);
    }
    m_recorded = recorded;
}

void TCvDataFolder::RaisePlanted(const QByteArray& name, const QString& why) const
{
    struct stat entry
    {
    };
    const QString owner = ::fstatat(m_fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0
                              ? TCvSystemInfo::AccountName(entry.st_uid)
                              : QStringLiteral("nobody known");
    const QString path = FilePath(QFile::decodeName(name));
    // Removing a name never frees a file that has another; but the database's name here may be the
    // one the installation's own file has, given another elsewhere before setup recorded it.
    if (why == kSecondName)
        throw ECvPlantedFile(QStringLiteral("The database file %1, owned by %2, has a second name and is not the file "
                                            "setup recorded for this database; ask the administrator to find its other "
                                            "name, remove the name that is not the installation's database, and run "
                                            "setup again.")
                                 .arg(path, owner));
    throw ECvPlantedFile(QStringLiteral("The database file %1, owned by %2, is not one this installation made (%3); "
                                        "ask the administrator to remove it and run setup again.")
                             .arg(path, owner, why));
}

void TCvDataFolder::RaisePlantedBeside(const QByteArray& side, const QByteArray& name, const QString& why) const
{
    struct stat entry
    {
    };
    const QString owner = ::fstatat(m_fd, side.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0
                              ? TCvSystemInfo::AccountName(entry.st_uid)
                              : QStringLiteral("nobody known");
    // Only its name is wrong: the database's own data never lives in a file beside it alone.
    throw ECvPlantedFile(QStringLiteral("The file %1 beside the database %2, owned by %3, is %4; ask the "
                                        "administrator to remove the name %1 once no program has the database open.")
                             .arg(FilePath(QFile::decodeName(side)), FilePath(QFile::decodeName(name)), owner, why));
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
        if (::fstatat(m_fd, side.constData(), &beside, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(beside.st_mode))
            RaisePlantedBeside(side, name, QStringLiteral("a symbolic link"));
        if (!S_ISREG(beside.st_mode))
            RaisePlantedBeside(side, name, QStringLiteral("not a regular file"));
        if (beside.st_nlink != 1)
            RaisePlantedBeside(side, name, kSecondName);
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
    if (const QString why = WhyNotTheInstallations(name, entry); !why.isEmpty() && !madeHere) {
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
    const QString why = found ? WhyNotTheInstallations(name, now) : QString();
    RaisePlanted(name, why.isEmpty() ? QStringLiteral("put in its place while it was opened") : why);
}
