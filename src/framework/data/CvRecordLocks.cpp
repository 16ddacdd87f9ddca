#include "CvRecordLocks.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"
#include "CvSqlSession.h"
#include "CvSystemInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const QString kHolderTable = QStringLiteral("public.cv_record_locks");

QString holderToText(const TCvLockHolder& h)
{
    QStringList lines{h.DatabaseName,
                      h.TableName,
                      h.UniqueKey,
                      h.ComputerName,
                      h.UserName,
                      h.ProgramName,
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
    return TCvLockHolder{
        lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], QDateTime::fromString(lines[6], Qt::ISODateWithMs)};
}

// Whether a descriptor is still the file a folder names: a releasing holder unlinks it.
bool sameFile(int fd, int folder, const QByteArray& name)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    if (fstat(fd, &opened) != 0 || fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Whether an account belongs to a group, as its primary group or as a listed member.
bool isMember(uid_t uid, gid_t gid)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd account{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (account.pw_gid == gid)
        return true;
    const std::string name = account.pw_name;
    const long groupSize = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(groupSize > 0 ? size_t(groupSize) : 16384);
    group entry{};
    group* groupFound = nullptr;
    while (getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) == ERANGE)
        groupBuffer.resize(groupBuffer.size() * 2);
    if (!groupFound)
        return false;
    for (char** member = entry.gr_mem; *member; ++member) {
        if (name == *member)
            return true;
    }
    return false;
}

// How long another account's lock file may name no holder, on a file system without unnamed
// files: ours are made under their name there and get their holder's lines just after, so one is
// seen without them only while it is being made; past this, a member's file she holds would refuse
// a record to everyone and name nobody. Where unnamed files are made, ours take their name whole,
// and one that names nobody is refused at once: a grace would judge the file, which she can renew
// under the name every few seconds, not how long the name has named nobody.
constexpr qint64 kBeingMadeMs = 5000;

// Whether a file was made moments ago. Its owner sets its access and modification times to any
// value; its change time she can only renew (touch), never set back or ahead; its birth time, which
// most file systems keep, not at all. So the birth time, else the change time.
bool isBeingMade(int fd, const struct stat& opened)
{
    qint64 made = qint64(opened.st_ctim.tv_sec) * 1000 + opened.st_ctim.tv_nsec / 1000000;
    struct statx born
    {
    };
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME))
        made = qint64(born.stx_btime.tv_sec) * 1000 + born.stx_btime.tv_nsec / 1000000;
    const qint64 age = TCvClock::Instance().Now().toMSecsSinceEpoch() - made;
    return age >= -kBeingMadeMs && age <= kBeingMadeMs;
}

// Whether a folder's file system makes unnamed files that this process can then name (O_TMPFILE,
// linked through /proc).
bool makesUnnamedFiles(int folder)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat reachable
    {
    };
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const bool named = ::stat(self.constData(), &reachable) == 0;
    ::close(fd);
    return named;
}

// Whether another account's lock file is one its holder made: the members can read it, and the
// holder it names is its owner. A member could otherwise refuse a record to everyone with a file
// nobody can read or that names nobody, or show everyone a holder of its choosing.
// namelessWhileMade: a file that names nobody yet is one being made, for a while after it was.
bool isHoldersOwnFile(int fd, const struct stat& opened, gid_t installationGroup, bool namelessWhileMade)
{
    if (opened.st_gid != installationGroup || !(opened.st_mode & S_IRGRP))
        return false;
    QByteArray text(4096, Qt::Uninitialized);
    const ssize_t size = ::pread(fd, text.data(), size_t(text.size()), 0);
    if (size < 0)
        return false;
    text.truncate(qsizetype(size));
    const std::optional<TCvLockHolder> holder = holderFromText(QString::fromUtf8(text));
    return holder ? holder->UserName == TCvSystemInfo::AccountName(opened.st_uid).left(TCvLockHolder::UserNameWidth)
                  : namelessWhileMade && isBeingMade(fd, opened);
}

// What openLockFile answers for a file its holder removed while it was being opened: the lock
// was released, and taking it again makes a new file.
constexpr int kReleasedFile = -2;

// Opens a lock file without following a link and accepts only what an account of the installation
// made there: a regular file with no other name, owned by this user, the administrator or a member
// of the lock folder's group, and, when another account's, one its holder made. Anything else may
// have been planted to make this process write through it or to refuse a record to everyone.
// forWriting: read and write, or only read another account's file, which its holder alone writes.
// namelessWhileMade: as for isHoldersOwnFile. found: what the name holds, also when it is refused.
// Returns the descriptor, kReleasedFile, or -1 with errno set (ELOOP for a refused file).
int openLockFile(int folder, const QByteArray& name, bool forWriting, gid_t installationGroup, bool namelessWhileMade,
                 struct stat& found)
{
    constexpr int kNoLink = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::openat(folder, name.constData(), (forWriting ? O_RDWR : O_RDONLY) | kNoLink);
    if (fd < 0 && errno == EACCES && forWriting)
        fd = ::openat(folder, name.constData(), O_RDONLY | kNoLink);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return -1;
        if (fstatat(folder, name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0)
            return -1; // gone since (ENOENT), or a folder this account cannot search
        // a link, a FIFO or a socket, or a file the members cannot read
        errno = S_ISREG(found.st_mode) && error != EACCES ? error : ELOOP;
        return -1;
    }
    if (fstat(fd, &found) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const bool installationAccount =
        found.st_uid == geteuid() || found.st_uid == 0 || isMember(found.st_uid, installationGroup);
    if (installationAccount && S_ISREG(found.st_mode) && found.st_nlink == 0) {
        ::close(fd);
        return kReleasedFile;
    }
    if (!installationAccount || !S_ISREG(found.st_mode) || found.st_nlink != 1 ||
        (found.st_uid != geteuid() && !isHoldersOwnFile(fd, found, installationGroup, namelessWhileMade))) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

// Makes a lock file whole before it takes its name (held, its holder's text written, readable by
// the members), so that no program ever finds it half made. Returns the descriptor, or -1 with
// errno set: EEXIST when another program took the name first.
int publishLockFile(int folder, const QByteArray& name, const QByteArray& row)
{
    constexpr mode_t kLockFileMode = S_IRUSR | S_IWUSR | S_IRGRP;
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kLockFileMode);
    if (fd < 0)
        return -1;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t written =
        fchmod(fd, kLockFileMode) == 0 ? ::pwrite(fd, row.constData(), size_t(row.size()), 0) : ssize_t(-1);
    if (written != row.size() || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = written >= 0 && written != row.size() ? EIO : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

QString lockFileError(const QString& path, int error)
{
    return QStringLiteral("Cannot open the lock file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString plantedFileMessage(const QString& path, uid_t owner)
{
    return QStringLiteral("The lock file %1, owned by %2, is not a file this installation made (a link, a file the "
                          "members cannot read, or another account's); ask the administrator to remove it.")
        .arg(path, TCvSystemInfo::AccountName(owner));
}

QString foreignFolderMessage(const QString& folder)
{
    return QStringLiteral("The lock folder %1 is not the one this installation made (a link, another account's "
                          "folder, or one that lets members remove each other's lock files); ask the administrator "
                          "to remove it and run setup again.")
        .arg(folder);
}

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The installation's owner owns the data folder; its lock folder is the owner's (or the
// administrator's) and sticky, or any member could remove or replace the files others hold.
bool isInstallationFolder(const struct stat& folder, const struct stat& dataFolder)
{
    return S_ISDIR(folder.st_mode) && (folder.st_uid == dataFolder.st_uid || folder.st_uid == 0) &&
           (folder.st_mode & S_ISVTX);
}
} // namespace

TCvLockHolder TCvLockHolder::ForThisProcess(const QString& database, const QString& table, const QString& key)
{
    return {database.left(DatabaseNameWidth),
            table.left(TableNameWidth),
            key.left(UniqueKeyWidth),
            TCvSystemInfo::ComputerName().left(ComputerNameWidth),
            TCvSystemInfo::UserName().left(UserNameWidth),
            QFileInfo(TCvSystemInfo::ProgramFileName()).fileName().left(ProgramNameWidth),
            TCvClock::Instance().Now()};
}

QString TCvRecordLocks::LockName(const QString& database, const QString& table, const QString& key)
{
    return QStringLiteral("##LOCK-") + database.toUpper() + QLatin1Char('.') + table.toUpper() + QLatin1Char('.') + key;
}

// ---- SQLite: files with flock ----

TCvFileRecordLocks::TCvFileRecordLocks(const QString& lockFolder) : m_folder(lockFolder)
{
    struct stat folder
    {
    };
    if (lstat(QFile::encodeName(m_folder).constData(), &folder) != 0) {
        try {
            LayOut(m_folder);
        } catch (const Exception&) {
            // reported by the first lock that cannot be taken
        }
    }
    OpenFolder();
    static thread_local QSet<QString> cleaned; // once per folder and thread is enough
    if (m_folderFd >= 0 && !cleaned.contains(m_folder)) {
        cleaned.insert(m_folder);
        RemoveStaleFiles();
    }
}

void TCvFileRecordLocks::OpenFolder()
{
    // Every file is then reached through the folder checked here, whatever later takes its name.
    const QFileInfo info(m_folder);
    const int data = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat dataFolder
    {
    };
    if (data < 0 || fstat(data, &dataFolder) != 0) {
        m_refusal = QStringLiteral("Cannot open the lock folder %1: %2").arg(m_folder, errorText());
        if (data >= 0)
            ::close(data);
        return;
    }
    m_folderFd = ::openat(data, QFile::encodeName(info.fileName()).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    ::close(data);
    if (m_folderFd < 0) {
        m_refusal = error == ELOOP || error == ENOTDIR
                        ? foreignFolderMessage(m_folder)
                        : QStringLiteral("Cannot open the lock folder %1: %2")
                              .arg(m_folder, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    struct stat folder
    {
    };
    bool opened = fstat(m_folderFd, &folder) == 0;
    // A folder laid out before members were kept from removing each other's files.
    if (opened && folder.st_uid == geteuid() && !(folder.st_mode & S_ISVTX))
        opened = fchmod(m_folderFd, (folder.st_mode & 07777) | S_ISVTX) == 0 && fstat(m_folderFd, &folder) == 0;
    if (!opened || !isInstallationFolder(folder, dataFolder)) {
        ::close(m_folderFd);
        m_folderFd = -1;
        m_refusal = foreignFolderMessage(m_folder);
        return;
    }
    m_removesPlanted = geteuid() == 0 || geteuid() == dataFolder.st_uid;
    m_unnamedFiles = makesUnnamedFiles(m_folderFd);
}

QString TCvFileRecordLocks::LayOut(const QString& lockFolder)
{
    const QFileInfo info(lockFolder);
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        throw EDatabaseError(QStringLiteral("Cannot create the lock folder %1.").arg(lockFolder));
    const int data = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0)
        throw EDatabaseError(QStringLiteral("Cannot open the data folder %1: %2").arg(parent, errorText()));
    const auto closeData = qScopeGuard([data] { ::close(data); });
    struct stat dataFolder
    {
    };
    if (fstat(data, &dataFolder) != 0)
        throw EDatabaseError(QStringLiteral("Cannot read the data folder %1: %2").arg(parent, errorText()));
    // Made, opened and changed through the data folder, never by its name, which a member could
    // have taken for a link meanwhile.
    const QByteArray name = QFile::encodeName(info.fileName());
    if (mkdirat(data, name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        throw EDatabaseError(QStringLiteral("Cannot create the lock folder %1: %2").arg(lockFolder, errorText()));
    const int fd = ::openat(data, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat own
    {
    };
    if (fd < 0) {
        if ((errno == ELOOP || errno == ENOTDIR) && fstatat(data, name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISLNK(own.st_mode) ? QStringLiteral("a symbolic link") : QStringLiteral("not a folder");
        throw EDatabaseError(QStringLiteral("Cannot open the lock folder %1: %2").arg(lockFolder, errorText()));
    }
    const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
    if (fstat(fd, &own) != 0)
        throw EDatabaseError(QStringLiteral("Cannot read the lock folder %1: %2").arg(lockFolder, errorText()));
    // A folder a member made in its place is handed back to the installation's owner, where that can be done.
    if (own.st_uid != dataFolder.st_uid && own.st_uid != 0 && fchown(fd, dataFolder.st_uid, dataFolder.st_gid) != 0)
        return QStringLiteral("a folder of %1, not of the installation's owner")
            .arg(TCvSystemInfo::AccountName(own.st_uid));
    // Group members write here whatever their umask; new files take the folder's group.
    if (own.st_gid != dataFolder.st_gid && fchown(fd, uid_t(-1), dataFolder.st_gid) != 0) {
        // not the owner: the folder keeps its group
    }
    // The sticky bit keeps members from removing or replacing each other's lock files.
    if (fchmod(fd, S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG) != 0)
        throw EDatabaseError(QStringLiteral("Cannot open the lock folder %1 to the installation's group: %2")
                                 .arg(lockFolder, errorText()));
    return QString();
}

gid_t TCvFileRecordLocks::FolderGroup() const
{
    struct stat info
    {
    };
    return fstat(m_folderFd, &info) == 0 ? info.st_gid : getegid();
}

void TCvFileRecordLocks::RemoveStaleFiles()
{
    if (m_folderFd < 0)
        return;
    const gid_t group = FolderGroup();
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& file : files) {
        const QByteArray name = QFile::encodeName(file);
        struct stat found
        {
        };
        const int fd = openLockFile(m_folderFd, name, false, group, !m_unnamedFiles, found);
        if (fd == -1 && errno == ELOOP)
            RemovePlantedFile(name, found);
        if (fd < 0)
            continue;
        // Whoever opened the file before this unlink finds it gone when its flock is granted and
        // tries again. Another account's file stays: the sticky folder keeps it for its owner.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, m_folderFd, name))
            ::unlinkat(m_folderFd, name.constData(), 0);
        ::close(fd);
    }
}

// The installation's owner (and the administrator) removes a file a member planted once nobody
// holds it, so that the record can be locked again. Links, FIFOs and files with a second name stay
// for the administrator to look into, and so does a file this account cannot open to try its lock:
// nothing else tells for certain that nobody holds it (the kernel's list of locks leaves out those
// of other PID namespaces). Returns whether the name is to be looked at again.
bool TCvFileRecordLocks::RemovePlantedFile(const QByteArray& name, const struct stat& found)
{
    if (!m_removesPlanted || !S_ISREG(found.st_mode) || found.st_nlink != 1)
        return false;
    struct stat now
    {
    };
    if (fstatat(m_folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != found.st_dev ||
        now.st_ino != found.st_ino)
        return true; // gone or replaced since
    const int fd = ::openat(m_folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return !sameFile(fd, m_folderFd, name) || ::unlinkat(m_folderFd, name.constData(), 0) == 0;
}

bool TCvFileRecordLocks::StillHeld(const QString& lockName)
{
    const auto it = m_descriptors.constFind(lockName);
    return it != m_descriptors.constEnd() && m_folderFd >= 0 && sameFile(it.value(), m_folderFd, FileName(lockName));
}

TCvFileRecordLocks::~TCvFileRecordLocks()
{
    ReleaseAll();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

QByteArray TCvFileRecordLocks::FileName(const QString& lockName)
{
    return QCryptographicHash::hash(lockName.toUtf8(), QCryptographicHash::Sha1).toHex() + ".lock";
}

QString TCvFileRecordLocks::FileFor(const QString& lockName) const
{
    return QDir(m_folder).filePath(QString::fromLatin1(FileName(lockName)));
}

bool TCvFileRecordLocks::TryAcquire(const QString& lockName, const TCvLockHolder& holder)
{
    if (m_held.contains(lockName))
        return false;
    if (m_folderFd < 0)
        throw Exception(m_refusal);
    const QString path = FileFor(lockName);
    const QByteArray name = FileName(lockName);
    const QByteArray row = holderToText(holder).toUtf8();
    const gid_t group = FolderGroup();
    // A releasing holder unlinks the file; whoever opened or locked the unlinked file tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat found
        {
        };
        int fd = openLockFile(m_folderFd, name, true, group, !m_unnamedFiles, found);
        if (fd == -1 && errno == ENOENT) {
            if (m_unnamedFiles) {
                fd = publishLockFile(m_folderFd, name, row);
                if (fd >= 0) {
                    m_descriptors.insert(lockName, fd);
                    m_held.insert(lockName);
                    return true;
                }
                if (errno == EEXIST)
                    continue;
                throw EDatabaseError(lockFileError(path, errno));
            }
            // Made under its name and written once held.
            fd = ::openat(m_folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          S_IRUSR | S_IWUSR | S_IRGRP);
            if (fd == -1 && errno == EEXIST)
                continue;
            if (fd >= 0 && fstat(fd, &found) != 0) {
                const int error = errno;
                ::close(fd);
                throw EDatabaseError(lockFileError(path, error));
            }
        }
        if (fd == kReleasedFile || (fd == -1 && errno == ENOENT))
            continue;
        if (fd == -1 && errno == ELOOP) {
            if (RemovePlantedFile(name, found))
                continue;
            throw Exception(plantedFileMessage(path, found.st_uid));
        }
        if (fd < 0)
            throw EDatabaseError(lockFileError(path, errno));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return false;
            throw EDatabaseError(
                QStringLiteral("Cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (!sameFile(fd, m_folderFd, name)) {
            ::close(fd);
            continue;
        }
        // Only the file's owner writes the holder's text, so no member can put a false name in
        // another's lock. A file another account's crashed program left is held as it stands.
        if (found.st_uid == geteuid()) {
            // Written before it is cut to length, so that it never names nobody on the way.
            if (fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP) != 0 ||
                pwrite(fd, row.constData(), size_t(row.size()), 0) != row.size() || ftruncate(fd, row.size()) != 0) {
                const int error = errno;
                ::unlinkat(m_folderFd, name.constData(), 0);
                ::close(fd);
                throw EDatabaseError(QStringLiteral("Cannot write the lock file %1: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(error))));
            }
        }
        m_descriptors.insert(lockName, fd);
        m_held.insert(lockName);
        return true;
    }
    return false;
}

std::optional<TCvLockHolder> TCvFileRecordLocks::Holder(const QString& lockName)
{
    if (m_folderFd < 0)
        return std::nullopt;
    struct stat opened
    {
    };
    const int fd = openLockFile(m_folderFd, FileName(lockName), false, FolderGroup(), !m_unnamedFiles, opened);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // A text other members could have written names nobody for certain.
    if ((opened.st_mode & (S_IWGRP | S_IWOTH)) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return holderFromText(QString::fromUtf8(file.read(4096)));
}

void TCvFileRecordLocks::Release(const QString& lockName)
{
    const auto it = m_descriptors.find(lockName);
    if (it == m_descriptors.end())
        return;
    ::unlinkat(m_folderFd, FileName(lockName).constData(), 0);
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

// ---- PostgreSQL: advisory locks on one session of the process ----

// The lock session of one server database, shared by the process's connections to it. It keeps
// the locks the process holds, so that a lost session can take them again where nobody else did.
class TCvAdvisoryLockSession
{
public:
    static std::shared_ptr<TCvAdvisoryLockSession> For(const QString& connectionString);
    ~TCvAdvisoryLockSession();

    bool TryAcquire(const QString& lockName, const TCvLockHolder& holder);
    std::optional<TCvLockHolder> Holder(const QString& lockName);
    void Release(const QString& lockName);
    bool StillHeld(const QString& lockName);

private:
    explicit TCvAdvisoryLockSession(const QString& connectionString);
    QSqlDatabase& Session();
    void CloseSession();
    enum class TTaken
    {
        Granted,
        Refused,      // somebody, here or elsewhere, holds it
        BoundReached, // the login holds as many locks as the server allows one login
    };
    TTaken Take(const QString& lockName, const TCvLockHolder& holder);
    // Runs a statement with the watch and recognises a lost session; raises.
    void Run(QSqlQuery& query, const QString& sql = QString());
    QSqlQuery& Prepared(std::unique_ptr<QSqlQuery>& query, const QString& sql);
    // Runs work once more on a new session when the session was lost (not when it stalled).
    template <typename Work> auto Retried(Work work);

    QString m_connectionString;
    QString m_key;
    QString m_sessionName;
    QSqlDatabase m_session;
    std::unique_ptr<QSqlQuery> m_take;
    std::unique_ptr<QSqlQuery> m_release;
    QHash<QString, TCvLockHolder> m_held;
    int m_commandTimeout = 30;
    bool m_stalled = false;

    // While locks are held: a lost session is noticed, and its locks taken again, within seconds
    // rather than at the holder's next save.
    QTimer m_keepAlive;
    void KeepAlive();
};

namespace {
QHash<QString, std::weak_ptr<TCvAdvisoryLockSession>>& lockSessions()
{
    static thread_local QHash<QString, std::weak_ptr<TCvAdvisoryLockSession>> sessions;
    return sessions;
}

} // namespace

std::shared_ptr<TCvAdvisoryLockSession> TCvAdvisoryLockSession::For(const QString& connectionString)
{
    const QString key = TCvSqlSession::SharingKey(connectionString);
    if (auto shared = lockSessions().value(key).lock())
        return shared;
    std::shared_ptr<TCvAdvisoryLockSession> session(new TCvAdvisoryLockSession(connectionString));
    session->m_key = key;
    lockSessions().insert(key, session);
    return session;
}

TCvAdvisoryLockSession::TCvAdvisoryLockSession(const QString& connectionString)
    : m_connectionString(connectionString),
      m_sessionName(TCvSqlConnector::UniqueConnectionName(QStringLiteral("locks"))),
      m_commandTimeout(TCvSqlSession::CommandTimeoutOf(connectionString))
{
    m_keepAlive.setInterval(10000);
    QObject::connect(&m_keepAlive, &QTimer::timeout, [this] { KeepAlive(); });
}

TCvAdvisoryLockSession::~TCvAdvisoryLockSession()
{
    const auto it = lockSessions().find(m_key);
    if (it != lockSessions().end() && it->expired())
        lockSessions().erase(it);
    CloseSession(); // the server frees every advisory lock of the session
}

void TCvAdvisoryLockSession::CloseSession()
{
    m_take.reset();
    m_release.reset();
    if (m_session.isValid()) {
        m_session = QSqlDatabase();
        TCvSqlConnector::Close(m_sessionName);
    }
}

void TCvAdvisoryLockSession::Run(QSqlQuery& query, const QString& sql)
{
    bool ok = false;
    bool fired = false;
    {
        TCvSqlSession::TWatch watch(m_session, m_commandTimeout);
        ok = sql.isEmpty() ? query.exec() : query.exec(sql);
        fired = watch.Fired();
    }
    if (ok)
        return;
    const QSqlError error = query.lastError();
    query.finish();
    if (TCvSqlSession::IsLost(m_session, error, fired)) {
        m_stalled = fired;
        CloseSession();
        throw ECvConnectionLost(TCvSqlSession::LossMessage(fired, m_commandTimeout));
    }
    throw EDatabaseError(error.text(), error.nativeErrorCode());
}

QSqlQuery& TCvAdvisoryLockSession::Prepared(std::unique_ptr<QSqlQuery>& query, const QString& sql)
{
    if (!query) {
        auto prepared = std::make_unique<QSqlQuery>(Session());
        if (!prepared->prepare(sql))
            throw EDatabaseError(prepared->lastError().text());
        query = std::move(prepared);
    }
    return *query;
}

QSqlDatabase& TCvAdvisoryLockSession::Session()
{
    if (m_session.isValid() && m_session.isOpen())
        return m_session;
    CloseSession();
    m_session = TCvSqlConnector::Open(m_connectionString, m_sessionName);
    m_stalled = false;
    QSqlQuery setup(m_session);
    // A lock statement never waits long; a server-wide idle limit must not end the lock session.
    Run(setup, QStringLiteral("SET statement_timeout = ") + QString::number(qMax(0, m_commandTimeout) * 1000));
    setup.exec(QStringLiteral("SET idle_session_timeout = 0"));
    setup.exec(QStringLiteral("SET application_name = 'Permits locks'"));
    // The holders' table and its functions come with the installation; a clerk creates nothing.
    QSqlQuery installed(m_session);
    Run(installed,
        QStringLiteral("SELECT to_regclass('") + kHolderTable +
            QStringLiteral("') IS NOT NULL AND to_regprocedure('public.cv_take_record_lock(text, text, text, "
                           "text, text, text, text)') IS NOT NULL"));
    if (!installed.next() || !installed.value(0).toBool())
        throw EDatabaseError(TCvServerFunctions::MissingMessage(QStringLiteral("the record-lock table and functions")));
    installed.finish();
    QSqlQuery stale(m_session);
    stale.exec(QStringLiteral("SELECT public.cv_clear_stale_record_locks()"));
    // After a lost session: take again what this process held, unless somebody took it meanwhile.
    const auto held = m_held;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (Take(it.key(), it.value()) != TTaken::Granted)
            m_held.remove(it.key());
    return m_session;
}

template <typename Work> auto TCvAdvisoryLockSession::Retried(Work work)
{
    try {
        return work();
    } catch (const ECvConnectionLost&) {
        if (m_stalled)
            throw;
        return work();
    }
}

TCvAdvisoryLockSession::TTaken TCvAdvisoryLockSession::Take(const QString& lockName, const TCvLockHolder& holder)
{
    // One round trip: the server takes the key of the lock name and writes the holder row (with
    // its own time and login) only when it got it. A row left by a crashed holder is overwritten,
    // since its key went with its session. NULL: the login is at its bound.
    QSqlQuery& query = Prepared(m_take, QStringLiteral("SELECT public.cv_take_record_lock(?, ?, ?, ?, ?, ?, ?)"));
    int position = 0;
    for (const QVariant& value :
         {QVariant(lockName), QVariant(holder.DatabaseName), QVariant(holder.TableName), QVariant(holder.UniqueKey),
          QVariant(holder.ComputerName), QVariant(holder.UserName), QVariant(holder.ProgramName)})
        query.bindValue(position++, value);
    try {
        Run(query);
    } catch (const ECvConnectionLost&) {
        throw;
    } catch (const EDatabaseError& failed) {
        // A call cut while it waited on another transaction (an installation whose functions wait
        // longer than the statement may) is refused like any other: 57014 query_canceled,
        // 55P03 lock_not_available.
        if (failed.ErrorCode() == QLatin1String("57014") || failed.ErrorCode() == QLatin1String("55P03"))
            return TTaken::Refused;
        throw;
    }
    const QVariant answer = query.next() ? query.value(0) : QVariant(false);
    query.finish();
    if (answer.isNull())
        return TTaken::BoundReached;
    return answer.toBool() ? TTaken::Granted : TTaken::Refused;
}

bool TCvAdvisoryLockSession::TryAcquire(const QString& lockName, const TCvLockHolder& holder)
{
    // Advisory locks are re-entrant within a session, so the process's own locks are refused here.
    if (m_held.contains(lockName))
        return false;
    const TTaken taken = Retried([&] {
        Session();
        return m_held.contains(lockName) ? TTaken::Refused : Take(lockName, holder);
    });
    if (taken == TTaken::BoundReached)
        throw ECvDBLockError(TCvAdvisoryRecordLocks::BoundReachedMessage());
    const bool granted = taken == TTaken::Granted;
    if (granted) {
        m_held.insert(lockName, holder);
        if (!m_keepAlive.isActive())
            m_keepAlive.start();
    }
    return granted;
}

std::optional<TCvLockHolder> TCvAdvisoryLockSession::Holder(const QString& lockName)
{
    try {
        QSqlQuery query(Session());
        query.prepare(QStringLiteral("SELECT DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                                     "TimeLocked FROM ") +
                      kHolderTable + QStringLiteral(" WHERE LockName = ?"));
        query.addBindValue(lockName);
        Run(query);
        if (!query.next())
            return std::nullopt;
        return TCvLockHolder{query.value(0).toString(),  query.value(1).toString(), query.value(2).toString(),
                             query.value(3).toString(),  query.value(4).toString(), query.value(5).toString(),
                             query.value(6).toDateTime()};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

void TCvAdvisoryLockSession::Release(const QString& lockName)
{
    if (!m_held.remove(lockName) || !m_session.isValid() || !m_session.isOpen())
        return;
    try {
        QSqlQuery& query = Prepared(m_release, QStringLiteral("SELECT public.cv_release_record_lock(?)"));
        query.bindValue(0, lockName);
        Run(query);
        query.finish();
    } catch (const Exception&) {
        // a lost session has dropped the lock already
    }
}

void TCvAdvisoryLockSession::KeepAlive()
{
    if (m_held.isEmpty()) {
        m_keepAlive.stop();
        return;
    }
    try {
        Retried([&] {
            QSqlQuery ping(Session());
            Run(ping, QStringLiteral("SELECT 1"));
            return true;
        });
    } catch (const Exception&) {
        // tried again at the next beat and at the holder's save
    }
}

bool TCvAdvisoryLockSession::StillHeld(const QString& lockName)
{
    if (!m_held.contains(lockName))
        return false;
    // The lock lives as long as the session that took it: a session that still answers holds it.
    Retried([&] {
        QSqlQuery ping(Session());
        Run(ping, QStringLiteral("SELECT 1"));
        return true;
    });
    return m_held.contains(lockName);
}

// ---- TCvAdvisoryRecordLocks ----

TCvAdvisoryRecordLocks::TCvAdvisoryRecordLocks(const QString& connectionString)
    : m_session(TCvAdvisoryLockSession::For(connectionString))
{
}

TCvAdvisoryRecordLocks::~TCvAdvisoryRecordLocks()
{
    ReleaseAll();
}

QString TCvAdvisoryRecordLocks::HolderTable()
{
    return kHolderTable;
}

QString TCvAdvisoryRecordLocks::HolderTableDefinition()
{
    return QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS %1 (LockName text PRIMARY KEY, DatabaseName "
                          "varchar(%2), TableName varchar(%3), UniqueKey varchar(%4), ComputerName varchar(%5), "
                          "UserName varchar(%6), ProgramName varchar(%7), TimeLocked timestamp(3), HolderPid integer, "
                          "SessionUser text)")
        .arg(kHolderTable)
        .arg(TCvLockHolder::DatabaseNameWidth)
        .arg(TCvLockHolder::TableNameWidth)
        .arg(TCvLockHolder::UniqueKeyWidth)
        .arg(TCvLockHolder::ComputerNameWidth)
        .arg(TCvLockHolder::UserNameWidth)
        .arg(TCvLockHolder::ProgramNameWidth);
}

QString TCvAdvisoryRecordLocks::BoundReachedMessage()
{
    return QStringLiteral("Your database login already holds as many record locks as the server allows one login, "
                          "so this record cannot be locked for you. Close some of the records you have open in your "
                          "programs and try again, or ask your System Administrator.");
}

bool TCvAdvisoryRecordLocks::TryAcquire(const QString& lockName, const TCvLockHolder& holder)
{
    if (m_held.contains(lockName) || !m_session->TryAcquire(lockName, holder))
        return false;
    m_held.insert(lockName);
    return true;
}

std::optional<TCvLockHolder> TCvAdvisoryRecordLocks::Holder(const QString& lockName)
{
    return m_session->Holder(lockName);
}

void TCvAdvisoryRecordLocks::Release(const QString& lockName)
{
    if (m_held.remove(lockName))
        m_session->Release(lockName);
}

void TCvAdvisoryRecordLocks::ReleaseAll()
{
    const QStringList names = m_held.values();
    for (const QString& name : names)
        Release(name);
}

bool TCvAdvisoryRecordLocks::StillHeld(const QString& lockName)
{
    if (!m_held.contains(lockName))
        return false;
    if (m_session->StillHeld(lockName))
        return true;
    m_held.remove(lockName);
    return false;
}
