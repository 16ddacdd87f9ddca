/*
 * Answers questions about the running process and its machine, each getter first checking a
 * process-wide override set by the Set methods and otherwise asking the system. Mounts come from
 * /proc/self/mounts: each line is split on blanks, its octal escapes undone, its file system type
 * classified, and only the first line per mount point kept; Mounts then orders them and MountOf
 * picks the one holding a path. The overrides are plain globals, read and written without locking.
 */
#include "CvSystemInfo.h"

#include <cerrno>
#include <pwd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <unistd.h>
#include <vector>

namespace {
// An empty string means no override, which is how the setters restore the real answer.
QString programOverride;
QString userOverride;
QString computerOverride;
std::function<QList<TCvMount>()> mountsOverride;

// /proc/self/mounts escapes blanks and the like as octal triples.
QString unescapeMountField(const QString& field)
{
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash; 'My\040Disk' becomes 'My Disk', and a
        // backslash not followed by three octal digits is copied as is.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isRemovableBlockDevice(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // canonicalFilePath resolves links such as /dev/disk/by-label/... to the real node, e.g.
    // /dev/sdb1, whose file name is the kernel's block device name.
    QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    // A partition's removable flag lives on its disk: /sys/class/block/sdb1/.. is sdb.
    const QString sysPath = QStringLiteral("/sys/class/block/") + name;
    QString diskDir = QFileInfo(sysPath).canonicalFilePath();
    // The canonical sysfs path of a partition sits inside its disk's folder, so the partition's
    // own removable file is tried first and its parent's next; the first readable one decides.
    for (const QString& candidate : {diskDir, QFileInfo(diskDir).path()}) {
        QFile flag(candidate + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

QList<TCvMount> readProcMounts()
{
    QList<TCvMount> mounts;
    QFile file(QStringLiteral("/proc/self/mounts"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {{QStringLiteral("/"), TCvDriveType::dtFixed}};
    QSet<QString> seen;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(' '));
        if (fields.size() < 3)
            continue;
        const QString device = unescapeMountField(fields[0]);
        const QString mountPoint = unescapeMountField(fields[1]);
        // A mount point listed twice, as when one file system is mounted over another, keeps the
        // first line's classification.
        if (seen.contains(mountPoint))
            continue;
        seen.insert(mountPoint);
        mounts.append({mountPoint, TCvSystemInfo::ClassifyMount(device, mountPoint, fields[2])});
    }
    return mounts;
}
} // namespace

QString TCvSystemInfo::ProgramFileName()
{
    if (!programOverride.isEmpty())
        return programOverride;
    // applicationFilePath needs a QCoreApplication, so before one exists the answer is empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString TCvSystemInfo::UserName()
{
    if (!userOverride.isEmpty())
        return userOverride;
    return AccountName(geteuid());
}

QString TCvSystemInfo::AccountName(uid_t account)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion; 16384 bytes is then the starting size.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the record did not fit, so the buffer doubles and the call repeats; any other
    // error, or no such account, leaves found null.
    while (getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found ? QString::fromLocal8Bit(entry.pw_name) : QString::number(account);
}

QString TCvSystemInfo::ComputerName()
{
    if (!computerOverride.isEmpty())
        return computerOverride;
    char name[256] = {};
    // One byte is held back so the zero-filled array always ends in a terminator, even when the
    // host name is cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("localhost");
    return QString::fromLocal8Bit(name);
}

QList<TCvMount> TCvSystemInfo::Mounts()
{
    QList<TCvMount> mounts = mountsOverride ? mountsOverride() : readProcMounts();
    // QString's < compares UTF-16 code units, so '/B' sorts before '/a'.
    std::stable_sort(mounts.begin(), mounts.end(), [](const TCvMount& a, const TCvMount& b) {
        const bool aRoot = a.path == QLatin1String("/");
        const bool bRoot = b.path == QLatin1String("/");
        if (aRoot != bRoot)
            return aRoot;
        return a.path < b.path;
    });
    return mounts;
}

QString TCvSystemInfo::MountOf(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString best = QStringLiteral("/");
    for (const TCvMount& mount : Mounts()) {
        // The trailing '/' keeps /mnt/data from claiming /mnt/database; /mnt/data/x.txt with
        // mounts /, /mnt and /mnt/data gives /mnt/data.
        const QString prefix = mount.path.endsWith(QLatin1Char('/')) ? mount.path : mount.path + QLatin1Char('/');
        if ((absolute == mount.path || absolute.startsWith(prefix)) && mount.path.size() > best.size())
            best = mount.path;
    }
    return best;
}

void TCvSystemInfo::SetProgramFileName(const QString& fileName)
{
    programOverride = fileName;
}

void TCvSystemInfo::SetUserName(const QString& userName)
{
    userOverride = userName;
}

void TCvSystemInfo::SetComputerName(const QString& computerName)
{
    computerOverride = computerName;
}

void TCvSystemInfo::SetMountsProvider(std::function<QList<TCvMount>()> provider)
{
    mountsOverride = std::move(provider);
}

TCvDriveType TCvSystemInfo::ClassifyMount(const QString& device, const QString& mountPoint, const QString& fsType)
{
    static const QSet<QString> network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),        QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"),       QStringLiteral("fuse.sshfs"),
        QStringLiteral("9p"),    QStringLiteral("afs"),         QStringLiteral("ceph"),
        QStringLiteral("davfs"), QStringLiteral("fuse.davfs2"), QStringLiteral("glusterfs"),
    };
    static const QSet<QString> optical = {QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QSet<QString> ram = {QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    static const QSet<QString> fixed = {
        QStringLiteral("ext2"),    QStringLiteral("ext3"),    QStringLiteral("ext4"),     QStringLiteral("xfs"),
        QStringLiteral("btrfs"),   QStringLiteral("zfs"),     QStringLiteral("f2fs"),     QStringLiteral("jfs"),
        QStringLiteral("vfat"),    QStringLiteral("exfat"),   QStringLiteral("ntfs"),     QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"), QStringLiteral("overlay"), QStringLiteral("reiserfs"),
    };
    // Order matters: network, optical and RAM types are decided by type alone, any unlisted type
    // is dtOther, and only the listed disk file systems go on to the removable checks.
    if (network.contains(fsType))
        return TCvDriveType::dtNetwork;
    if (optical.contains(fsType))
        return TCvDriveType::dtOptical;
    if (ram.contains(fsType))
        return TCvDriveType::dtRam;
    if (!fixed.contains(fsType))
        return TCvDriveType::dtOther;
    if (mountPoint.startsWith(QLatin1String("/media/")) || mountPoint.startsWith(QLatin1String("/run/media/")) ||
        isRemovableBlockDevice(device))
        return TCvDriveType::dtRemovable;
    return TCvDriveType::dtFixed;
}
