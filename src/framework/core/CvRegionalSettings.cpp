/*
 * Formats and parses dates and times with the patterns held on the one shared instance, always
 * through the C locale; an invalid value formats as an empty string.
 */
#include "CvRegionalSettings.h"

#include <QLocale>

namespace {
// Formats are fixed patterns, so the C locale keeps "AM"/"PM" and month names predictable.
const QLocale& formatLocale()
{
    static const QLocale locale = QLocale::c();
    return locale;
}
} // namespace

QString TCvRegionalSettings::FormatDate(const QDate& date) const
{
    return date.isValid() ? formatLocale().toString(date, ShortDateFormat) : QString();
}

QString TCvRegionalSettings::FormatTime(const QTime& time) const
{
    return time.isValid() ? formatLocale().toString(time, LongTimeFormat) : QString();
}

QString TCvRegionalSettings::FormatDateTime(const QDateTime& dateTime) const
{
    return dateTime.isValid() ? formatLocale().toString(dateTime, DateTimeFormat()) : QString();
}

QDate TCvRegionalSettings::ParseDate(const QString& text) const
{
    // Surrounding blanks are trimmed; text that does not match the pattern gives an invalid date.
    return formatLocale().toDate(text.trimmed(), ShortDateFormat);
}

TCvRegionalSettings& TCvRegionalSettings::Instance()
{
    static TCvRegionalSettings settings;
    return settings;
}
