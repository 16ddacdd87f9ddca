#include "SuiteDataFolder.h"

#include "CvConnectionString.h"
#include "CvDataFolder.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kDatabaseFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The suite's database files and those SQLite keeps beside them (journal, WAL, shared memory);
// any other file in the folder is not the installation's to change.
QList<QByteArray> databaseEntries()
{
    QList<QByteArray> names;
    for (const QString& catalog : TCvConnectionString::SuiteCatalogs()) {
        const QByteArray database = QFile::encodeName(catalog.toLower() + QStringLiteral(".db"));
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            names.append(database + suffix);
    }
    return names;
}

bool leftAsItIs(const QString& path, const QString& why)
{
    qWarning("%s", qUtf8Printable(QStringLiteral("%1 is %2; setup left it as it is.").arg(path, why)));
    return true;
}

// Opens one database file to the data folder's group, or names what stands in its place; true then.
bool openToTheGroup(const TCvDataFolder& data, const QByteArray& name, const QString& path)
{
    const int folder = data.Descriptor();
    const struct stat& folderInfo = data.Info();
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat entry
        {
        };
        const bool found = error != ENOENT && ::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && (error == ENOENT || errno == ENOENT))
            return false; // none, or gone meanwhile, as SQLite's journal goes
        if (const QString why = found ? data.WhyNotTheInstallations(name, entry) : QString(); !why.isEmpty())
            return leftAsItIs(path, why);
        throw EDatabaseError(
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat entry
    {
    };
    if (::fstat(fd, &entry) != 0)
        throw EDatabaseError(QStringLiteral("Cannot read %1: %2").arg(path, errorText()));
    if (const QString why = data.WhyNotTheInstallations(name, entry); !why.isEmpty())
        return leftAsItIs(path, why);
    if ((entry.st_gid != folderInfo.st_gid && ::fchown(fd, uid_t(-1), folderInfo.st_gid) != 0) ||
        ((entry.st_mode & 07777) != kDatabaseFileMode && ::fchmod(fd, kDatabaseFileMode) != 0))
        throw EDatabaseError(QStringLiteral("Cannot open %1 to the data folder's group.").arg(path));
    return false;
}
} // namespace

TSuiteDataFolder::TSuiteDataFolder(const QString& folder) : m_folder(folder) {}

QStringList TSuiteDataFolder::OpenToTheGroup() const
{
    TCvDataFolder data(m_folder);
    const int folder = data.Descriptor();
    if (::fchmod(folder, S_ISGID | S_ISVTX | S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) != 0)
        throw EDatabaseError(QStringLiteral("Cannot open the data folder %1 to its group.").arg(m_folder));
    const QDir dir(m_folder);
    QStringList left;
    // Once the folder is sticky, so that no member can take the record away. A member's folder
    // under its name cannot be replaced: without a record, a file with a second name is refused as
    // before, which is no reason to stop setup.
    try {
        data.RecordDatabases(TCvConnectionString::SuiteCatalogs());
    } catch (const EDatabaseError& failed) {
        qWarning("%s", qUtf8Printable(failed.Message()));
        left.append(TCvDataFolder::RecordName());
    }
    for (const QByteArray& name : databaseEntries()) {
        const QString entry = QFile::decodeName(name);
        if (openToTheGroup(data, name, dir.filePath(entry)))
            left.append(entry);
    }
    const QString lockFolder = dir.filePath(QStringLiteral("locks"));
    if (const QString why = TCvFileRecordLocks::LayOut(lockFolder); !why.isEmpty()) {
        leftAsItIs(lockFolder, why);
        left.append(QStringLiteral("locks"));
    }
    return left;
}
