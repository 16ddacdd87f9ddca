/*
 * SetInstance swaps the pointer Instance reads; null puts the file-level system clock back.
 */
#include "CvClock.h"

#include <QFileInfo>

#include <ctime>

namespace {
TCvClock systemClock;
TCvClock* current = &systemClock;
} // namespace

QDateTime TCvClock::Now() const
{
    return QDateTime::currentDateTime();
}

TCvClock& TCvClock::Instance()
{
    return *current;
}

void TCvClock::SetInstance(TCvClock* clock)
{
    current = clock ? clock : &systemClock;
}

void TCvClock::ReadTimeZoneOnce()
{
    const QString zoneFile = QStringLiteral("/etc/localtime");
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(zoneFile)) {
        // The leading colon makes TZ name a file, and tzset has it read now.
        qputenv("TZ", ':' + zoneFile.toLocal8Bit());
        tzset();
    }
}
