/*
 * Formats milliseconds as mm:ss. For example, 59,600 rounds up to 60,100, which gives 1 minute and
 * 0 seconds, so "01:00".
 */
#include "CvMediaTime.h"

namespace {
QString lastTwoDigits(qint64 value)
{
    return QString(QLatin1Char('0') + QString::number(value)).right(2);
}
} // namespace

QString MediaTimeText(qint64 milliseconds)
{
    const qint64 rounded = qMax<qint64>(milliseconds, 0) + 500;
    return lastTwoDigits(rounded / 60000) + QLatin1Char(':') + lastTwoDigits((rounded / 1000) % 60);
}
