/*
 * Gathers the description of the machine for an error report as titled sections of label/value
 * pairs, read mostly from text files under /proc and /etc and split with keyedValue. Take
 * assembles the Computer, Operating system and Network sections. networkSection combines
 * getifaddrs, the kernel routing table, resolv.conf and DHCP lease folders. The display mode is a
 * string that RecordDisplayMode stores under g_displayLock; Take only copies it, so Take never
 * touches the screen. Values that cannot be read become "(not known)", "No" or empty strings
 * rather than errors.
 */
#include "CvSystemSnapshot.h"

#include "CvSystemInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QScreen>
#include <QStorageInfo>
#include <QThread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Guards g_displayMode, which RecordDisplayMode writes and Take reads, possibly from different
// threads.
QMutex g_displayLock;
// Reported until RecordDisplayMode first runs.
QString g_displayMode = QStringLiteral("(not known)");

// A file that cannot be opened yields an empty array, which the callers turn into a not-known or
// empty value.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    // Files under /proc report no size; read them to the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of "key: value" (or key=value) lines of a file such as /proc/meminfo.
QString keyedValue(const QByteArray& text, const QString& key, QChar separator)
{
    // The first line whose key matches wins. The split is at the first separator, so the value
    // itself may contain further separators.
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype at = line.indexOf(separator);
        // at > 0 rejects lines that begin with the separator, which have no key.
        if (at > 0 && line.left(at).trimmed() == key)
            return line.mid(at + 1).trimmed();
    }
    return QString();
}

QString memoryValue(const QByteArray& meminfo, const QString& key)
{
    const QString value = keyedValue(meminfo, key, QLatin1Char(':'));
    if (value.isEmpty())
        return QStringLiteral("(not known)");
    // The values are in kB. "MemTotal: 16303412 kB" takes its first word 16303412, multiplies it
    // by 1024, and FormatBytes turns that into "15921 MB".
    return TCvSystemSnapshot::FormatBytes(value.section(QLatin1Char(' '), 0, 0).toULongLong() * 1024);
}

QString upTime()
{
    // The first field of /proc/uptime is seconds with a fraction, which is truncated; an
    // unreadable file gives 0, shown as "0 days, 00:00:00".
    const qint64 seconds = static_cast<qint64>(
        QString::fromLatin1(readSmallFile(QStringLiteral("/proc/uptime"))).section(QLatin1Char(' '), 0, 0).toDouble());
    // For example, 93784 seconds gives 1 day, 93784 / 3600 % 24 = 2 hours, 3 minutes and 4
    // seconds: "1 days, 02:03:04".
    return QStringLiteral("%1 days, %2:%3:%4")
        .arg(seconds / 86400)
        .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ipv4(const sockaddr* address)
{
    // Other families, such as IPv6 or packet addresses, give an empty string, and networkSection
    // skips those entries.
    if (!address || address->sa_family != AF_INET)
        return QString();
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
    return QString::fromLatin1(text);
}

// The default route's gateway from the kernel's routing table (addresses in network order, hex).
QString defaultGateway()
{
    // The first line holds column headings, which mid(1) skips.
    const QList<QByteArray> lines = readSmallFile(QStringLiteral("/proc/net/route")).split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A destination of all zeros marks the default route. The gateway hex is stored directly
        // into s_addr, so on a little-endian machine "0101A8C0" reads as 192.168.1.1.
        if (fields.size() > 2 && fields[1] == "00000000") {
            in_addr address{};
            address.s_addr = static_cast<in_addr_t>(fields[2].toUInt(nullptr, 16));
            // inet_ntoa returns a shared static buffer, which is copied into the QString at once.
            return QString::fromLatin1(::inet_ntoa(address));
        }
    }
    return QString();
}

QStringList nameServers()
{
    QStringList servers;
    // Every nameserver line is collected, but networkSection shows only the first two.
    for (const QByteArray& line : readSmallFile(QStringLiteral("/etc/resolv.conf")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields[0] == "nameserver")
            servers << QString::fromLatin1(fields[1]);
    }
    return servers;
}

// Whether an address came from a DHCP server, as far as the lease files of the usual clients tell.
QString dhcpInUse()
{
    // Any lease file from systemd-networkd counts as DHCP in use.
    if (!QDir(QStringLiteral("/run/systemd/netif/leases")).entryList(QDir::Files).isEmpty())
        return QStringLiteral("Yes");
    // Otherwise any *.lease* file in the folders of other clients counts; if none is found, the
    // answer is "No".
    for (const QString& folder : {QStringLiteral("/var/lib/dhcp"), QStringLiteral("/var/lib/dhclient"),
                                  QStringLiteral("/var/lib/NetworkManager")})
        if (!QDir(folder).entryList({QStringLiteral("*.lease*")}, QDir::Files).isEmpty())
            return QStringLiteral("Yes");
    return QStringLiteral("No");
}

TCvSystemSnapshot::Section networkSection()
{
    QStringList addresses;
    QStringList masks;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        // An interface with several IPv4 addresses appears once for each address; loopback
        // addresses (127.x) are left out.
        for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
            const QString address = ipv4(entry->ifa_addr);
            if (address.isEmpty() || address.startsWith(QLatin1String("127.")))
                continue;
            addresses << QStringLiteral("%1 (%2)").arg(address, QString::fromLocal8Bit(entry->ifa_name));
            // Masks are appended in the same order as the addresses, so the nth mask belongs to
            // the nth address.
            masks << ipv4(entry->ifa_netmask);
        }
        ::freeifaddrs(interfaces);
    }
    const QStringList dns = nameServers();
    return {QStringLiteral("Network"),
            {{QStringLiteral("IP address"), addresses.join(QStringLiteral(", "))},
             {QStringLiteral("Subnet mask"), masks.join(QStringLiteral(", "))},
             {QStringLiteral("Gateway"), defaultGateway()},
             {QStringLiteral("DNS 1"), dns.value(0)},
             {QStringLiteral("DNS 2"), dns.value(1)},
             {QStringLiteral("DHCP"), dhcpInUse()}}};
}

} // namespace

QString TCvSystemSnapshot::FormatBytes(quint64 bytes)
{
    // Integer division truncates: 1572864 bytes shows as "1 MB".
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

QString TCvSystemSnapshot::ProcessStartTime()
{
    // Field 22 of /proc/self/stat, counted after the command name, which may hold blanks.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/self/stat"));
    // Skipping ") " past the last parenthesis makes field 3 (the state) index 0, so field 22, the
    // start time in clock ticks, is index 19.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 bootTime =
        keyedValue(readSmallFile(QStringLiteral("/proc/stat")), QStringLiteral("btime"), QLatin1Char(' ')).toLongLong();
    // With fewer than 20 fields, or no btime line in /proc/stat, no time can be computed.
    if (fields.size() < 20 || bootTime == 0)
        return QStringLiteral("(not known)");
    const qint64 ticks = fields[19].toLongLong();
    // Boot time in seconds plus ticks divided by ticks per second: a btime of 1000 and 250 ticks
    // at 100 Hz give 1002.
    const qint64 started = bootTime + ticks / ::sysconf(_SC_CLK_TCK);
    return QDateTime::fromSecsSinceEpoch(started).toString(Qt::ISODate);
}

void TCvSystemSnapshot::RecordDisplayMode()
{
    QString mode = QStringLiteral("(no display)");
    // The screen is read only in a QGuiApplication that has a primary screen; otherwise the mode
    // stays "(no display)".
    if (const QScreen* screen =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr)
        mode = QStringLiteral("%1x%2, %3 bit, %4 Hz (%5)")
                   .arg(screen->size().width())
                   .arg(screen->size().height())
                   .arg(screen->depth())
                   .arg(qRound(screen->refreshRate()))
                   .arg(QGuiApplication::platformName());
    // The lock is held only for the assignment; the screen is read before the lock is taken.
    const QMutexLocker lock(&g_displayLock);
    g_displayMode = mode;
}

QList<TCvSystemSnapshot::Section> TCvSystemSnapshot::Take()
{
    const QByteArray meminfo = readSmallFile(QStringLiteral("/proc/meminfo"));
    // The disk reported is the one holding the program file's folder.
    const QStorageInfo disk(QFileInfo(TCvSystemInfo::ProgramFileName()).absolutePath());
    QString processor =
        keyedValue(readSmallFile(QStringLiteral("/proc/cpuinfo")), QStringLiteral("model name"), QLatin1Char(':'));
    if (processor.isEmpty())
        processor = QStringLiteral("(not known)");
    QString display;
    {
        const QMutexLocker lock(&g_displayLock);
        display = g_displayMode;
    }
    QList<Section> sections;
    sections << Section{
        QStringLiteral("Computer"),
        {{QStringLiteral("Name"), TCvSystemInfo::ComputerName()},
         {QStringLiteral("User"), TCvSystemInfo::UserName()},
         {QStringLiteral("Total memory"), memoryValue(meminfo, QStringLiteral("MemTotal"))},
         {QStringLiteral("Free memory"), memoryValue(meminfo, QStringLiteral("MemAvailable"))},
         {QStringLiteral("Total disk"), FormatBytes(static_cast<quint64>(disk.bytesTotal()))},
         {QStringLiteral("Free disk"), FormatBytes(static_cast<quint64>(disk.bytesAvailable()))},
         {QStringLiteral("System up time"), upTime()},
         {QStringLiteral("Processor"), QStringLiteral("%1 x %2").arg(QThread::idealThreadCount()).arg(processor)},
         {QStringLiteral("Display mode"), display}}};

    // Zero-initialised so the fields are empty strings should uname fail.
    utsname system{};
    ::uname(&system);
    QString name =
        keyedValue(readSmallFile(QStringLiteral("/etc/os-release")), QStringLiteral("PRETTY_NAME"), QLatin1Char('='));
    // PRETTY_NAME is usually quoted, so the quotes are removed; an empty name falls back to the
    // kernel's sysname.
    name.remove(QLatin1Char('"'));
    sections << Section{QStringLiteral("Operating system"),
                        {{QStringLiteral("Type"), name.isEmpty() ? QString::fromLocal8Bit(system.sysname) : name},
                         {QStringLiteral("Build"), QString::fromLocal8Bit(system.release)},
                         {QStringLiteral("Update"), QString::fromLocal8Bit(system.version)},
                         {QStringLiteral("Language"), QLocale::system().name()}}};
    sections << networkSection();
    return sections;
}
