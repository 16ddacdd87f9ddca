#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The workstation's regional formats. Everything people read (grids, summaries, state strings,
// lock messages) is formatted here; SQL never sees these formats.
class TCvRegionalSettings
{
public:
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AP");

    QString DateTimeFormat() const { return ShortDateFormat + QLatin1Char(' ') + LongTimeFormat; }
    QString FormatDate(const QDate& date) const;
    QString FormatTime(const QTime& time) const;
    QString FormatDateTime(const QDateTime& dateTime) const;
    // Reads a date typed in the short date format; an invalid QDate when it is none.
    QDate ParseDate(const QString& text) const;

    static TCvRegionalSettings& Instance();
};
