/*
 * Turns relative dates (a start date moved by a delta of days, weeks, months or years and then
 * snapped to a boundary) into date-times, and formats them as SQL comparisons, state entries,
 * display text and summaries. Three fixed date-times act as markers: a start at RelativeDateNow
 * makes CalcRelativeDate use the clock, RelativeDateNone marks a side with no date, and
 * MaxDateTime marks an open upper end. TRelativeDateRangeFilter keeps a current range, the range
 * saved at the last SetModified(false) for UndoChanges, and a default for ResetValue. FilterStr
 * and DisplayText compute the dates on every call, so ranges based on now follow the clock.
 */
#include "utRelativeDateRange.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "CvSqlDialect.h"

namespace {
// The last millisecond of a day, so End boundaries take in the whole day in BETWEEN and <=
// comparisons.
const QTime EndOfDay(23, 59, 59, 999);

QString ShortDate(const QDateTime& value)
{
    // Only the date part is formatted, in the regional short format; the time is dropped.
    return TCvRegionalSettings::Instance().FormatDate(value.date());
}

QDateTime StartOf(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

QDateTime EndOf(const QDate& date)
{
    return QDateTime(date, EndOfDay);
}

// The day-level boundaries every unit shares; Start and End are the unit's own.
QDateTime DayBoundary(const QDateTime& D, TDateUnitBoundary boundary)
{
    // For the day unit, Start and End snap to the day itself; any other boundary returns D with
    // its time unchanged.
    switch (boundary) {
    case TDateUnitBoundary::ubStart:
    case TDateUnitBoundary::ubCurrentDayStart:
        return StartOf(D.date());
    case TDateUnitBoundary::ubEnd:
    case TDateUnitBoundary::ubCurrentDayEnd:
        return EndOf(D.date());
    default:
        return D;
    }
}

// A date-time in SQL: the date alone at midnight, else the full time.
QString DateTimeSql(const TCvSqlDialect& dialect, const QDateTime& value)
{
    // Start boundaries land on midnight and so give a date literal; End boundaries carry
    // 23:59:59.999 and give a date-time literal.
    return value.time() == QTime(0, 0) ? dialect.DateLiteral(value.date()) : dialect.DateTimeLiteral(value);
}

int StateInteger(const QString& value)
{
    bool ok = false;
    // Surrounding spaces are trimmed; the error quotes the value as given.
    const int number = value.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return number;
}

QDateTime StateDate(const QString& value)
{
    const QDate date = TCvRegionalSettings::Instance().ParseDate(value);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(value));
    // Dates read back at midnight, so a start date keeps only its day across a state round trip.
    return StartOf(date);
}

QString UnitName(int ordinal, const char* const names[], int count)
{
    // An ordinal outside the table, which a state string can hold, prints as its number.
    return ordinal >= 0 && ordinal < count ? QString::fromLatin1(names[ordinal]) : QString::number(ordinal);
}
} // namespace

QDateTime RelativeDateNow()
{
    return StartOf(QDate(1899, 12, 29));
}

QDateTime RelativeDateNone()
{
    return StartOf(QDate(1899, 12, 30));
}

QDateTime MaxDateTime()
{
    return EndOf(QDate(9999, 12, 31));
}

TRelativeDate MakeRelativeDate(const QDateTime& StartDate, qint32 Delta, TDateDeltaUnit DeltaUnit,
                               TDateUnitBoundary DateUnitBoundary)
{
    return TRelativeDate{StartDate, Delta, DeltaUnit, DateUnitBoundary};
}

TRelativeDateRange MakeRelativeDateRange(const TRelativeDate& FromDate, const TRelativeDate& ToDate,
                                         const QString& Description)
{
    return TRelativeDateRange{FromDate, ToDate, Description};
}

TDatePair MakeDatePair(const QDateTime& From, const QDateTime& To)
{
    return TDatePair(From, To);
}

QDateTime CalcRelativeDate(const TRelativeDate& R)
{
    // A start equal to the RelativeDateNow marker is replaced by the clock's current time; any
    // other start, RelativeDateNone included, is used as stored.
    const QDateTime base = R.StartDate == RelativeDateNow() ? TCvClock::Instance().Now() : R.StartDate;
    switch (R.DeltaUnit) {
    case TDateDeltaUnit::duDay:
        return DayBoundary(base.addDays(R.Delta), R.DateUnitBoundary);
    case TDateDeltaUnit::duWeek: {
        // Weeks run Sunday to Saturday, found from the Monday-first ISO week of the date.
        const QDateTime D = base.addDays(7LL * R.Delta);
        // dayOfWeek runs from 1 for Monday to 7 for Sunday; for a Wednesday (3), Start gives the
        // Sunday three days earlier and End the Saturday three days later.
        const int dayOfWeek = D.date().dayOfWeek();
        if (R.DateUnitBoundary == TDateUnitBoundary::ubStart)
            return StartOf(D.date().addDays(-dayOfWeek));
        if (R.DateUnitBoundary == TDateUnitBoundary::ubEnd)
            return EndOf(D.date().addDays(6 - dayOfWeek));
        return DayBoundary(D, R.DateUnitBoundary);
    }
    case TDateDeltaUnit::duMonth:
    case TDateDeltaUnit::duYear: {
        // A year counts as twelve months, worked out in 64 bits so a large Delta cannot overflow
        // int before the range check.
        const qint64 months = R.DeltaUnit == TDateDeltaUnit::duYear ? 12LL * R.Delta : R.Delta;
        // Beyond any calendar the program can search; QDateTime::addMonths takes an int.
        if (months < -1'000'000 || months > 1'000'000)
            return QDateTime();
        // The month limit has already returned an invalid date-time for larger deltas, and
        // IsSearchableDate refuses it, so CheckSearchable reports the range.
        const QDateTime D = base.addMonths(static_cast<int>(months));
        const QDate d = D.date();
        // Example: Delta -1 month with Start gives midnight on the first day of the previous
        // month; Delta 2 years with End gives 23:59:59.999 on the last day of December two years
        // on.
        if (R.DateUnitBoundary == TDateUnitBoundary::ubStart)
            return StartOf(R.DeltaUnit == TDateDeltaUnit::duYear ? QDate(d.year(), 1, 1)
                                                                 : QDate(d.year(), d.month(), 1));
        if (R.DateUnitBoundary == TDateUnitBoundary::ubEnd)
            return EndOf(R.DeltaUnit == TDateDeltaUnit::duYear ? QDate(d.year(), 12, 31)
                                                               : QDate(d.year(), d.month(), d.daysInMonth()));
        return DayBoundary(D, R.DateUnitBoundary);
    }
    }
    // Reached only for a unit outside the four cases, which SetStateValue can store from a state
    // integer; the start date is returned unmoved.
    return R.StartDate;
}

bool IsSearchableDate(const QDateTime& Value)
{
    // Invalid date-times, such as the one from the month limit, and years outside 1..9999 are not
    // searchable.
    return Value.isValid() && Value.date().year() >= 1 && Value.date().year() <= 9999;
}

QString DeltaUnitToStr(TDateDeltaUnit Unit)
{
    static const char* const names[] = {"Day", "Week", "Month", "Year"};
    // The names are looked up by the unit's integer value.
    return UnitName(static_cast<int>(Unit), names, 4);
}

QString DateUnitBoundaryToStr(TDateUnitBoundary Boundary)
{
    static const char* const names[] = {"Start", "End", "CurrentDayStart", "CurrentDayEnd", "NoTimeAdjustment"};
    return UnitName(static_cast<int>(Boundary), names, 5);
}

QString ReplaceTemplateToken(const QString& Text, const QString& Token, const QString& Value)
{
    QString result = Text;
    // Tokens sit in square brackets and match case-insensitively; every occurrence is replaced.
    result.replace(QLatin1Char('[') + Token + QLatin1Char(']'), Value, Qt::CaseInsensitive);
    return result;
}

QString ExpandRelativeDateTemplate(const TRelativeDate& R, const QString& Template, const QString& Prefix)
{
    const QString unit = DeltaUnitToStr(R.DeltaUnit);
    const QString boundary = DateUnitBoundaryToStr(R.DateUnitBoundary);
    // Each token ends with its bracket, so "[Delta]" never matches inside "[Delta.Abs]" and the
    // order of the list does not matter; Abs and Neg widen to 64 bits so negating the lowest int
    // cannot overflow.
    const QList<QPair<QString, QString>> tokens = {
        {QStringLiteral("StartDate"), ShortDate(R.StartDate)},
        {QStringLiteral("CalcDate"), ShortDate(CalcRelativeDate(R))},
        {QStringLiteral("Delta"), QString::number(R.Delta)},
        {QStringLiteral("Delta.Abs"), QString::number(qAbs(static_cast<qint64>(R.Delta)))},
        {QStringLiteral("Delta.Neg"), QString::number(-static_cast<qint64>(R.Delta))},
        {QStringLiteral("DeltaUnit"), unit},
        {QStringLiteral("DeltaUnit.ToLower"), unit.toLower()},
        {QStringLiteral("DeltaUnit.ToUpper"), unit.toUpper()},
        {QStringLiteral("DateUnitBoundary"), boundary},
        {QStringLiteral("DateUnitBoundary.ToLower"), boundary.toLower()},
        {QStringLiteral("DateUnitBoundary.ToUpper"), boundary.toUpper()},
    };
    QString text = Template;
    // Example: with Prefix "From.", Delta -3 and unit Day, "[From.Delta.Abs]
    // [From.DeltaUnit.ToLower]s ago" becomes "3 days ago".
    for (const auto& [name, value] : tokens)
        text = ReplaceTemplateToken(text, Prefix + name, value);
    return text;
}

QString ExpandRangeDescription(const TRelativeDateRange& Range)
{
    const QString fromExpanded = ExpandRelativeDateTemplate(Range.FromDate, Range.Description, QStringLiteral("From."));
    // From tokens are expanded first, then To tokens are expanded in the result.
    return ExpandRelativeDateTemplate(Range.ToDate, fromExpanded, QStringLiteral("To."));
}

QString DescribeRelativeDate(const TRelativeDate& R)
{
    const QString unit = DeltaUnitToStr(R.DeltaUnit).toLower();
    QString text = DateUnitBoundaryToStr(R.DateUnitBoundary) + QStringLiteral(" of ");
    if (R.StartDate != RelativeDateNow())
        text += unit + QStringLiteral(" of ") + ShortDate(R.StartDate);
    else
        text += QStringLiteral("current ") + unit;
    // Example: Start, current month and Delta -1 give "Start of current month + -1 month"; Delta 2
    // gives "+ 2 months", since only an absolute delta above 1 adds the "s".
    if (R.Delta != 0) {
        text += QStringLiteral(" + ") + QString::number(R.Delta) + QLatin1Char(' ') + unit;
        if (qAbs(static_cast<qint64>(R.Delta)) > 1)
            text += QLatin1Char('s');
    }
    return text;
}

QString DateRangeDisplayText(const QDateTime& From, const QDateTime& To)
{
    // Both sides at the no-date marker mean no range; a From at or before it means an open lower
    // end, and a To at or after MaxDateTime an open upper end.
    if (From == RelativeDateNone() && To == RelativeDateNone())
        return QString();
    if (From <= RelativeDateNone())
        return QStringLiteral("Before ") + ShortDate(To);
    if (To >= MaxDateTime())
        return QStringLiteral("After ") + ShortDate(From);
    // A range inside one day, such as a day's Start to its End, shows a single date.
    if (From.date() == To.date())
        return ShortDate(From);
    return ShortDate(From) + QStringLiteral(" to ") + ShortDate(To);
}

TDatePair ReconcileDatePair(const TDatePair& Old, const TDatePair& New)
{
    TDatePair R = New;
    // Example: old pair day 1 to day 10, new pair day 15 to day 10: the To side is unchanged, so
    // To moves up to day 15; when only To was moved before From, From moves down to meet it.
    if (R.first > R.second) {
        if (New.second == Old.second || New.first != Old.first)
            R.second = R.first;
        else
            R.first = R.second;
    }
    return R;
}

// --- TRelativeDateRangeFilter ---

TRelativeDateRangeFilter::TRelativeDateRangeFilter(const QString& AFieldName)
    : TRelativeDateRangeFilter(
          AFieldName, MakeRelativeDateRange(
                          MakeRelativeDate(RelativeDateNone(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
                          MakeRelativeDate(RelativeDateNone(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd)))
{
}

// Current, old and default ranges start out equal, so UndoChanges and ResetValue both return to
// the default until the range changes.
TRelativeDateRangeFilter::TRelativeDateRangeFilter(const QString& AFieldName,
                                                   const TRelativeDateRange& ADefaultRelativeDateRange)
    : TFilter(AFieldName), m_oldRelativeDateRange(ADefaultRelativeDateRange),
      m_relativeDateRange(ADefaultRelativeDateRange), m_defaultRelativeDateRange(ADefaultRelativeDateRange)
{
}

void TRelativeDateRangeFilter::SetModified(bool Value)
{
    TFilter::SetModified(Value);
    // Marking the filter unmodified saves the current range as the one UndoChanges returns to.
    if (!Value)
        m_oldRelativeDateRange = m_relativeDateRange;
}

bool TRelativeDateRangeFilter::HasRange() const
{
    // A range exists when either side has a start other than the no-date marker; the one-argument
    // constructor gives neither side one.
    return m_relativeDateRange.FromDate.StartDate != RelativeDateNone() ||
           m_relativeDateRange.ToDate.StartDate != RelativeDateNone();
}

void TRelativeDateRangeFilter::CheckSearchable() const
{
    if (!HasRange())
        return;
    const TRelativeDate& from = m_relativeDateRange.FromDate;
    const TRelativeDate& to = m_relativeDateRange.ToDate;
    // From counts as unused at the no-date marker and To at MaxDateTime; only the sides in use are
    // computed and checked.
    const bool fromUsed = from.StartDate != RelativeDateNone();
    const bool toUsed = to.StartDate != MaxDateTime();
    // Example: a From three thousand years before the current date computes to a year below 1 and
    // throws, naming the field title.
    if ((fromUsed && !IsSearchableDate(CalcRelativeDate(from))) || (toUsed && !IsSearchableDate(CalcRelativeDate(to))))
        throw EConvertError(QStringLiteral("The date range of %1 reaches beyond the dates that can be searched "
                                           "(the years 1 to 9999). Choose a shorter range.")
                                .arg(FieldTitle()));
}

void TRelativeDateRangeFilter::StateLoaded()
{
    try {
        CheckSearchable();
    } catch (const EConvertError&) {
        // The search being loaded stops here; the filter goes back to its default range so that
        // the next search does not trip over the refused one.
        ResetValue();
        throw;
    }
}

QString TRelativeDateRangeFilter::FilterStr(const TCvSqlDialect& Dialect) const
{
    // Throws EConvertError for a range that cannot be searched, so building the list's condition
    // fails with it.
    CheckSearchable();
    // An empty range restricts nothing, so an "or NULL" wrap has nothing to add to.
    if (!HasRange()) {
        if (NullOption() == TCvFilterNullOptions::fnoIsNull_Only ||
            NullOption() == TCvFilterNullOptions::fnoIsNotNull_Only)
            return ApplyNullOption(QString());
        return QString();
    }
    const TRelativeDate& from = m_relativeDateRange.FromDate;
    const TRelativeDate& to = m_relativeDateRange.ToDate;
    QString comparison;
    // With no From the condition is "<= To"; with To at MaxDateTime it is ">= From"; otherwise it
    // is "BETWEEN From AND To", each date written by DateTimeSql for Dialect.
    if (from.StartDate == RelativeDateNone())
        comparison = QStringLiteral("<= ") + DateTimeSql(Dialect, CalcRelativeDate(to));
    else if (to.StartDate == MaxDateTime())
        comparison = QStringLiteral(">= ") + DateTimeSql(Dialect, CalcRelativeDate(from));
    else
        comparison = QStringLiteral("BETWEEN ") + DateTimeSql(Dialect, CalcRelativeDate(from)) +
                     QStringLiteral(" AND ") + DateTimeSql(Dialect, CalcRelativeDate(to));
    return ApplyNullOption(QStringLiteral("(") + FilterStrPrefix() + FieldName() + QLatin1Char(' ') + comparison +
                           FilterStrSuffix() + QLatin1Char(')'));
}

QString TRelativeDateRangeFilter::StateStr() const
{
    // Entries follow the base state, each as the separator, a name, "=" and the value; units and
    // boundaries are written as integers and start dates as short dates.
    QString state = TFilter::StateStr();
    const auto append = [&state](const QString& name, const QString& value) {
        state += StateEntrySeparator + name + QLatin1Char('=') + value;
    };
    const auto appendSide = [&append](const QString& prefix, const TRelativeDate& side) {
        append(prefix + QStringLiteral("StartDate"), ShortDate(side.StartDate));
        append(prefix + QStringLiteral("Delta"), QString::number(side.Delta));
        append(prefix + QStringLiteral("DeltaUnit"), QString::number(static_cast<int>(side.DeltaUnit)));
        append(prefix + QStringLiteral("DateUnitBoundary"), QString::number(static_cast<int>(side.DateUnitBoundary)));
    };
    appendSide(QStringLiteral("From."), m_relativeDateRange.FromDate);
    appendSide(QStringLiteral("To."), m_relativeDateRange.ToDate);
    append(QStringLiteral("Description"), m_relativeDateRange.Description);
    return state;
}

bool TRelativeDateRangeFilter::SetStateValue(const QString& Name, const QString& Value)
{
    // Names the base class knows come first; names here match case-insensitively, and false means
    // the name is unknown.
    if (TFilter::SetStateValue(Name, Value))
        return true;
    const auto is = [&Name](const char* name) { return Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    TRelativeDate& from = m_relativeDateRange.FromDate;
    TRelativeDate& to = m_relativeDateRange.ToDate;
    // A malformed date or integer throws EConvertError from StateDate or StateInteger.
    if (is("From.StartDate"))
        from.StartDate = StateDate(Value);
    else if (is("From.Delta"))
        from.Delta = StateInteger(Value);
    else if (is("From.DeltaUnit"))
        from.DeltaUnit = static_cast<TDateDeltaUnit>(StateInteger(Value));
    else if (is("From.DateUnitBoundary"))
        from.DateUnitBoundary = static_cast<TDateUnitBoundary>(StateInteger(Value));
    else if (is("To.StartDate"))
        to.StartDate = StateDate(Value);
    else if (is("To.Delta"))
        to.Delta = StateInteger(Value);
    else if (is("To.DeltaUnit"))
        to.DeltaUnit = static_cast<TDateDeltaUnit>(StateInteger(Value));
    else if (is("To.DateUnitBoundary"))
        to.DateUnitBoundary = static_cast<TDateUnitBoundary>(StateInteger(Value));
    else if (is("Description"))
        m_relativeDateRange.Description = Value;
    else
        return false;
    return true;
}

QString TRelativeDateRangeFilter::DisplayText() const
{
    if (!HasRange())
        return QString();
    const QString dates = DateRangeDisplayText(CalcRelativeDate(m_relativeDateRange.FromDate),
                                               CalcRelativeDate(m_relativeDateRange.ToDate));
    if (m_relativeDateRange.Description.isEmpty())
        return dates;
    // Example: the Description "Last [From.Delta.Abs] days" with From.Delta -7 gives "Last 7
    // days", followed by the computed dates in parentheses.
    return ExpandRangeDescription(m_relativeDateRange) + QStringLiteral(" (") + dates + QLatin1Char(')');
}

QString TRelativeDateRangeFilter::Summary() const
{
    if (!HasRange())
        return QString();
    const TRelativeDate& from = m_relativeDateRange.FromDate;
    const TRelativeDate& to = m_relativeDateRange.ToDate;
    QString text;
    // When neither side starts from now, the stored start dates are shown without their deltas;
    // otherwise the expanded description, or else a wording built from both sides.
    if (from.StartDate != RelativeDateNow() && to.StartDate != RelativeDateNow())
        text = DateRangeDisplayText(from.StartDate, to.StartDate);
    else if (!m_relativeDateRange.Description.isEmpty())
        text = ExpandRangeDescription(m_relativeDateRange);
    else
        text = DescribeRelativeDate(from) + QStringLiteral(" to ") + DescribeRelativeDate(to).toLower();
    return FormatSummaryLine(text);
}

void TRelativeDateRangeFilter::UndoChanges()
{
    // Restores the range saved by the last SetModified(false) before the base undo runs.
    m_relativeDateRange = m_oldRelativeDateRange;
    TFilter::UndoChanges();
}

void TRelativeDateRangeFilter::ResetValue()
{
    // The modified flag is left as it is, unlike in SetRelativeDateRange.
    m_relativeDateRange = m_defaultRelativeDateRange;
}

void TRelativeDateRangeFilter::SetRelativeDateRange(const TRelativeDateRange& Value)
{
    m_relativeDateRange = Value;
    // Every assignment marks the filter modified, even one equal to the current range.
    SetModified(true);
}

void TRelativeDateRangeFilter::SetStoredStarts(const TDatePair& Starts)
{
    // Only the two start dates change; deltas, units, boundaries and description stay, and the
    // filter is not marked modified.
    m_relativeDateRange.FromDate.StartDate = Starts.first;
    m_relativeDateRange.ToDate.StartDate = Starts.second;
}
