#pragma once

#include "utFilter.h"

#include <QDateTime>
#include <QPair>

// Ranges whose ends are fixed dates or dates relative to now, and the filter that turns such a
// range into a condition on a date column.

enum class TDateDeltaUnit
{
    duDay,
    duWeek,
    duMonth,
    duYear
};
enum class TDateUnitBoundary
{
    ubStart,
    ubEnd,
    ubCurrentDayStart,
    ubCurrentDayEnd,
    ubNoTimeAdjustment
};

// Start dates with a meaning of their own, as date-times counted from 30 December 1899: day -1
// stands for now, day 0 for no date (an open end), and MaxDateTime, as a to-side start, for an
// open end as well.
QDateTime RelativeDateNow();
QDateTime RelativeDateNone();
QDateTime MaxDateTime();

struct TRelativeDate
{
    QDateTime StartDate = RelativeDateNone();
    qint32 Delta = 0;
    TDateDeltaUnit DeltaUnit = TDateDeltaUnit::duDay;
    TDateUnitBoundary DateUnitBoundary = TDateUnitBoundary::ubStart;

    bool operator==(const TRelativeDate&) const = default;
};

struct TRelativeDateRange
{
    TRelativeDate FromDate;
    TRelativeDate ToDate;
    // A template such as "Previous [From.Delta.Neg] [From.DeltaUnit.ToLower](s)"; empty for none.
    QString Description;

    bool operator==(const TRelativeDateRange&) const = default;
};

using TDatePair = QPair<QDateTime, QDateTime>;

TRelativeDate MakeRelativeDate(const QDateTime& StartDate, qint32 Delta, TDateDeltaUnit DeltaUnit,
                               TDateUnitBoundary DateUnitBoundary);
TRelativeDateRange MakeRelativeDateRange(const TRelativeDate& FromDate, const TRelativeDate& ToDate,
                                         const QString& Description = QString());
TDatePair MakeDatePair(const QDateTime& From, const QDateTime& To);

// The date-time a relative date stands for now (the clock's now for a start of -1).
QDateTime CalcRelativeDate(const TRelativeDate& RelativeDate);
// Whether a computed date lies in the years 1 to 9999, which every back end stores and reads.
bool IsSearchableDate(const QDateTime& Value);
QString DeltaUnitToStr(TDateDeltaUnit Unit);
QString DateUnitBoundaryToStr(TDateUnitBoundary Boundary);
// Text with every "[<Token>]", in any letter case, replaced by Value.
QString ReplaceTemplateToken(const QString& Text, const QString& Token, const QString& Value);
QString ExpandRelativeDateTemplate(const TRelativeDate& RelativeDate, const QString& Template, const QString& Prefix);
QString ExpandRangeDescription(const TRelativeDateRange& Range);
// "Start of current day + -7 days".
QString DescribeRelativeDate(const TRelativeDate& RelativeDate);
// "Before 12/9/2026", "After ...", one date, or "from to to"; empty for two empty ends.
QString DateRangeDisplayText(const QDateTime& From, const QDateTime& To);
// New, with the end the user did not move dragged along when the ends cross.
TDatePair ReconcileDatePair(const TDatePair& Old, const TDatePair& New);

class TRelativeDateRangeFilter : public TFilter
{
public:
    explicit TRelativeDateRangeFilter(const QString& AFieldName);
    TRelativeDateRangeFilter(const QString& AFieldName, const TRelativeDateRange& ADefaultRelativeDateRange);

    void SetModified(bool Value) override;
    QString FilterStr(const TCvSqlDialect& Dialect) const override;
    QString StateStr() const override;
    QString Summary() const override;
    bool SetStateValue(const QString& Name, const QString& Value) override;
    QString DisplayText() const override;
    void UndoChanges() override;
    void ResetValue() override;

    const TRelativeDateRange& RelativeDateRange() const { return m_relativeDateRange; }
    void SetRelativeDateRange(const TRelativeDateRange& Value);
    const TRelativeDateRange& DefaultRelativeDateRange() const { return m_defaultRelativeDateRange; }
    void SetDefaultRelativeDateRange(const TRelativeDateRange& Value) { m_defaultRelativeDateRange = Value; }

    // Raises EConvertError, naming the filter's title, when an end of the range computes to a date
    // outside IsSearchableDate (a loaded offset of millions of days or years).
    void CheckSearchable() const;

protected:
    // The stored starts, changed without marking the filter modified.
    void SetStoredStarts(const TDatePair& Starts);
    // A loaded range that cannot be searched is refused as it loads, not by the server.
    void StateLoaded() override;

private:
    bool HasRange() const;

    TRelativeDateRange m_oldRelativeDateRange;
    TRelativeDateRange m_relativeDateRange;
    TRelativeDateRange m_defaultRelativeDateRange;
};
