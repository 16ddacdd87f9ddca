/*
 * Reads benchmark settings and this process's memory figures from the environment and Linux's
 * /proc/self files; each reader falls back to a value (the caller's fallback or -1) instead of
 * failing.
 */
#include "BenchMeasure.h"

#include <QFile>

namespace BenchMeasure {

int PermitCount(int fallback)
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("PR_BENCH_PERMITS", &ok);
    // A value that is not a number, or is 0 or negative, gives `fallback`;
    // PR_BENCH_PERMITS=2000000 gives 1000000.
    return ok && count > 0 ? qMin(count, 1'000'000) : fallback;
}

QString SizeLabel(int count)
{
    if (count >= 1'000'000 && count % 1'000'000 == 0)
        return QString::number(count / 1'000'000) + QLatin1Char('M');
    if (count >= 1000 && count % 1000 == 0)
        return QString::number(count / 1000) + QLatin1Char('k');
    return QString::number(count);
}

qint64 StatusKB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    // Only the number before the unit is returned: "VmRSS:   1234 kB" gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

void ResetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace BenchMeasure
