/*
 * Checks the SQL conditions, summary lines and saved state that filters and filter lists build,
 * with no widgets. Data-driven slots feed each row from their _data function into one
 * TStringFilter or one relative date calculation. The other slots drive a TBaseFilterList or a
 * TRelativeDateRangeFilter through a series of calls and compare the text after each step. Saved
 * state is written with the control characters declared below. The fixed clock set in initTestCase
 * makes every relative date land on known days; relativeDates moves it per row and then sets it
 * back.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"
#include "TestMain.h"
#include "utFilter.h"
#include "utFilterList.h"
#include "utRelativeDateRange.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Saved state uses these characters: STX opens a filter's block, ETX closes it, and US separates
// the name and each Key=Value entry, as Block puts them together.
const QChar STX(2);
const QChar ETX(3);
const QChar US(31);

// Builds the block one filter writes into a list's state; for example, Block("A", {"X=1"}) gives
// STX, A, US, X=1, ETX.
QString Block(const QString& name, const QStringList& entries)
{
    return STX + name + US + entries.join(US) + ETX;
}

// Gives an enabled, non-exact filter, whose condition is a LIKE on the value followed by %,
// returned as a raw pointer that the callers pass to TBaseFilterList::Add.
TStringFilter* PrefixFilter(const QString& field, const QString& value, int group = 0)
{
    auto* filter = new TStringFilter(field);
    filter->SetExactMatch(false);
    filter->SetFieldString(value);
    filter->SetEnabled(true);
    filter->SetGroupIndex(group);
    return filter;
}
} // namespace

class TestFilters : public QObject
{
    Q_OBJECT

private:
    TCvSqlDialect m_dialect{TCvProvider::SQLite};
    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))}; // a Wednesday

private slots:
    // Every relative date below resolves against m_clock from here on.
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    // Each row sets the string filter's options and gives the exact condition text FilterStr must
    // return.
    void stringFilterCondition_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("exactMatch");
        QTest::addColumn<bool>("useQuotes");
        QTest::addColumn<bool>("soundex");
        QTest::addColumn<bool>("excludeIfEmpty");
        QTest::addColumn<QString>("formatMask");
        QTest::addColumn<QString>("expected");
        // A pattern's condition is the dialect's own; the filter puts it in parentheses.
        const auto like = [this](const char* pattern) -> QString {
            // The expected LIKE texts come from the dialect itself, so these rows test the
            // filter's pattern and quoting, not the dialect's LIKE form.
            return QStringLiteral("(") + m_dialect.LikeCondition(QStringLiteral("LName"), QString::fromUtf8(pattern)) +
                   QStringLiteral(")");
        };
        // A non-exact search is a prefix search: % is appended and the single quote doubled, so
        // O'NEIL becomes 'O''NEIL%'.
        QTest::newRow("prefix, quote doubled")
            << "O'NEIL" << false << true << false << true << QString() << like("'O''NEIL%'");
        // A typed %, _ and backslash go into the pattern unescaped, followed by the appended %.
        QTest::newRow("wildcards typed stay wildcards")
            << "5%_x\\" << false << true << false << true << QString() << like("'5%_x\\%'");
        QTest::newRow("exact") << "SMITH" << true << true << false << true << QString() << "(LName = 'SMITH')";
        // Soundex compares SOUNDEX of both sides for equality, so even this non-exact row adds no
        // %.
        QTest::newRow("soundex has no wildcard")
            << "SMITH" << false << true << true << true << QString() << "(SOUNDEX(LName) = SOUNDEX('SMITH'))";
        // With ExcludeIfEmpty set, an empty value gives no condition at all.
        QTest::newRow("empty excluded") << "" << true << true << false << true << QString() << "";
        // With it cleared, an empty prefix search still gives nothing.
        QTest::newRow("empty prefix gives nothing") << "" << false << true << false << false << QString() << "";
        // An empty exact value matches empty text or NULL when quoted, a LIKE '%' or NULL with
        // soundex, and NULL alone when unquoted.
        QTest::newRow("empty exact, quoted")
            << "" << true << true << false << false << QString() << "((LName = '') or (LName IS NULL))";
        QTest::newRow("empty exact, soundex")
            << "" << true << true << true << false << QString() << "((LName LIKE '%') OR (LName IS NULL))";
        QTest::newRow("empty exact, bare") << "" << true << false << false << false << QString() << "(LName IS NULL)";
        // A bare number would fail against citext and lose leading zeros against SQLite text.
        QTest::newRow("number without quotes")
            << "007" << true << false << false << true << QString() << "(LName = '007')";
        // Text that is not a number is quoted too, so 1 OR 1=1 stays one literal.
        QTest::newRow("bare non-number is quoted")
            << "1 OR 1=1" << true << false << false << true << QString() << "(LName = '1 OR 1=1')";
        // [VALUE] in the mask is replaced by the value with its quote doubled, and the result
        // becomes a LIKE: a'b% gives '%-a''b%-%'.
        QTest::newRow("mask") << "a'b%" << true << true << false << true << "%-[VALUE]-%" << like("'%-a''b%-%'");
        // An empty value still fills the mask, so X[VALUE] yields a LIKE on 'X%'.
        QTest::newRow("mask, empty value") << "" << true << true << false << false << "X[VALUE]" << like("'X%'");
    }
    void stringFilterCondition()
    {
        QFETCH(QString, value);
        QFETCH(bool, exactMatch);
        QFETCH(bool, useQuotes);
        QFETCH(bool, soundex);
        QFETCH(bool, excludeIfEmpty);
        QFETCH(QString, formatMask);
        QFETCH(QString, expected);
        // Every option is taken from the row before FilterStr builds the condition once.
        TStringFilter filter(QStringLiteral("LName"));
        filter.SetFieldString(value);
        filter.SetExactMatch(exactMatch);
        filter.SetUseQuotes(useQuotes);
        filter.SetUseSoundex(soundex);
        filter.SetExcludeIfEmpty(excludeIfEmpty);
        filter.SetFormatMask(formatMask);
        QCOMPARE(filter.FilterStr(m_dialect), expected);
    }

    // With MultipleValues the text is split on commas into an IN list, and each item comes out as
    // a quoted literal.
    void multipleValuesAreLiterals_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("expected");
        // Numbers are quoted too, so 007 keeps its zeros.
        QTest::newRow("numbers keep their zeros") << "007, 12"
                                                  << "(Code IN ('007', '12'))";
        // A quoted item may hold commas and doubled quotes, so 'a,b' stays one item.
        QTest::newRow("literals with commas and quotes") << "'a,b' , 'O''N'"
                                                         << "(Code IN ('a,b', 'O''N'))";
        // Text without quotes becomes one literal, semicolons and all.
        QTest::newRow("bare text") << "1); DELETE FROM x; --"
                                   << "(Code IN ('1); DELETE FROM x; --'))";
        // An unclosed quote runs to the end of the text, giving the single item a, b.
        QTest::newRow("unclosed literal") << "'a, b"
                                          << "(Code IN ('a, b'))";
        // Blanks and commas alone give IN (NULL), which matches no row.
        QTest::newRow("no items") << " , "
                                  << "(Code IN (NULL))";
    }
    void multipleValuesAreLiterals()
    {
        QFETCH(QString, values);
        QFETCH(QString, expected);
        TStringFilter filter(QStringLiteral("Code"), values);
        filter.SetMultipleValues(true);
        QCOMPARE(filter.FilterStr(m_dialect), expected);
    }

    // Each null option is applied to the value x, with < and > as prefix and suffix. The affixes
    // wrap the inner condition, and the filter's own parentheses wrap them.
    void nullOptionsAndAffixes_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ignore") << int(TCvFilterNullOptions::fnoIgnoreNulls) << "(<A = 'x'>)";
        QTest::newRow("null only") << int(TCvFilterNullOptions::fnoIsNull_Only) << "(<(A IS NULL)>)";
        QTest::newRow("not null only") << int(TCvFilterNullOptions::fnoIsNotNull_Only) << "(<(A IS NOT NULL)>)";
        // The Or options keep the value test and add the NULL test beside it; the Only options
        // drop the value test.
        QTest::newRow("or null") << int(TCvFilterNullOptions::fnoIsNull_Or) << "(<(A = 'x' OR (A IS NULL))>)";
        QTest::newRow("or not null") << int(TCvFilterNullOptions::fnoIsNotNull_Or)
                                     << "(<(A = 'x' OR (A IS NOT NULL))>)";
    }
    void nullOptionsAndAffixes()
    {
        QFETCH(int, option);
        QFETCH(QString, expected);
        TStringFilter filter(QStringLiteral("A"), QStringLiteral("x"));
        filter.SetNullOption(static_cast<TCvFilterNullOptions>(option));
        filter.SetFilterStrPrefix(QStringLiteral("<"));
        filter.SetFilterStrSuffix(QStringLiteral(">"));
        QCOMPARE(filter.FilterStr(m_dialect), expected);
    }

    // Summary titles are padded to the longest title plus two spaces. Here that is 26 + 2 = 28
    // columns, so Last Name, which has 9 characters, gets 19 spaces.
    void summaryLinesAlignOnLongestTitle()
    {
        TStringFilter name(QStringLiteral("LName"));
        name.SetFieldTitle(QStringLiteral("Last Name"));
        TStringFilter check(QStringLiteral("BgDate"));
        check.SetFieldTitle(QStringLiteral("Last Background Check Date"));
        QCOMPARE(name.Summary(), QString()); // nothing searched for
        name.SetFieldString(QStringLiteral("SMI"));
        name.SetDisplayValue(QStringLiteral("Smith"));
        name.SetUseSoundex(true);
        // The display value Smith is shown in place of SMI, and soundex adds the (soundex) tag.
        QCOMPARE(name.Summary(), QStringLiteral("Last Name") + QString(19, u' ') + QStringLiteral(": Smith (soundex)"));
        check.SetFieldString(QStringLiteral("1"));
        // With no display value set, nothing follows the colon.
        QCOMPARE(check.Summary(), QStringLiteral("Last Background Check Date  : "));
        // Empty value kept as a condition still gives its line.
        TStringFilter empty(QStringLiteral("X"));
        empty.SetExcludeIfEmpty(false);
        QVERIFY(!empty.Summary().isEmpty());
    }

    // Loading one filter's state: entries are Key=Value pairs split on US. Keys match whatever
    // their case, a key given twice keeps its first value, and empty or unknown entries are
    // skipped. A value may itself hold STX and ETX, and true is read as a boolean.
    void stateTextOfOneFilter()
    {
        TStringFilter filter(QStringLiteral("LName"));
        filter.SetStateStr(QStringLiteral("Enabled=1") + US + QStringLiteral("enabled=0") + US +
                           QStringLiteral("fieldstring=A") + STX + QStringLiteral("b") + US + QStringLiteral("c") +
                           ETX + US + US + QStringLiteral("Unknown=1") + US + QStringLiteral("UseSoundex=true"));
        QVERIFY(filter.Enabled()); // both Enabled entries take the first one's value
        QCOMPARE(filter.FieldString(),
                 QStringLiteral("A") + STX + QStringLiteral("b") + US + QStringLiteral("c") + ETX);
        QVERIFY(filter.UseSoundex());
        QVERIFY(!filter.LoadingState());
        // Writing uses the keys' own spelling, gives booleans as 1, and writes Enabled,
        // FieldString and UseSoundex.
        QCOMPARE(filter.StateStr(), QStringLiteral("Enabled=1") + US + QStringLiteral("FieldString=") +
                                        filter.FieldString() + US + QStringLiteral("UseSoundex=1"));

        // A boolean that cannot be read throws EConvertError; LoadingState is cleared even then.
        QVERIFY_THROWS_EXCEPTION(
            EConvertError, filter.SetStateStr(QStringLiteral("Enabled=0") + US + QStringLiteral("UseSoundex=maybe")));
        QVERIFY(!filter.Enabled()); // entries before the bad one stay applied
        QVERIFY(!filter.LoadingState());
    }

    // Filters of one group are joined by their conjunctions inside parentheses, and groups are
    // joined by AND. Group 2 (C) comes out ahead of group 1 (D) here, the order in which they were
    // added.
    void listJoinsByGroupAndConjunction()
    {
        TBaseFilterList list;
        // An empty list gives an empty condition.
        QCOMPARE(list.FilterStr(), QString());
        list.Add(PrefixFilter(QStringLiteral("A"), QStringLiteral("a")));
        list.Add(PrefixFilter(QStringLiteral("B"), QStringLiteral("b")));
        list.Add(PrefixFilter(QStringLiteral("C"), QStringLiteral("c"), 2));
        list.Add(PrefixFilter(QStringLiteral("D"), QStringLiteral("d"), 1));
        const auto like = [](const char* field, const char* pattern) -> QString {
            return QStringLiteral("(") +
                   TCvSqlDialect(TCvProvider::SQLite).LikeCondition(QLatin1String(field), QLatin1String(pattern)) +
                   QStringLiteral(")");
        };
        const QString a = like("A", "'a%'");
        const QString b = like("B", "'b%'");
        const QString c = like("C", "'c%'");
        const QString d = like("D", "'d%'");
        QCOMPARE(list.FilterStr(), QStringLiteral("(%1 AND %2) AND (%3) AND (%4)").arg(a, b, c, d));

        // A's conjunction joins it to B, so Or on A gives a OR b.
        list.Items(0)->SetConjunction(TCvFilterConjuction::fcOr);
        QCOMPARE(list.FilterStr(), QStringLiteral("(%1 OR %2) AND (%3) AND (%4)").arg(a, b, c, d));
        // The first filter gives nothing: the second opens the text without an operator.
        static_cast<TStringFilter*>(list.Items(0))->SetFieldString(QString());
        QCOMPARE(list.FilterStr(), QStringLiteral("(%1) AND (%2) AND (%3)").arg(b, c, d));

        // Disabling groups 1 and 2 leaves only B, from group 0, in the condition.
        list.SetGroupsEnabled({1, 2}, false);
        QVERIFY(!list.GetGroupsEnabled({1, 2}));
        QCOMPARE(list.FilterStr(), QStringLiteral("(%1)").arg(b));
        QVERIFY(list.IsFiltered({TCvFilterType::ftFilter}));
        QVERIFY(!list.IsFiltered({TCvFilterType::ftGroup}));
        // Back to its default, group 2 has C enabled again, while D in group 1 stays disabled.
        list.SetGroupsEnabledToDefault({2});
        QVERIFY(list.Items(2)->Enabled());
        QVERIFY(!list.Items(3)->Enabled());
    }

    void listStateStringRoundTrip()
    {
        TBaseFilterList list;
        // The mask keeps this filter out of the reset below.
        auto* masked = PrefixFilter(QStringLiteral("Masked"), QStringLiteral("keep"));
        masked->SetMask(true);
        list.Add(PrefixFilter(QStringLiteral("LName"), QStringLiteral("SMI")));
        list.Add(PrefixFilter(QStringLiteral("FName"), QString()));
        list.Add(masked);
        masked->SetEnabled(false);
        // FName's empty value and Masked being disabled keep both out, so only LName's block is
        // written.
        const QString state = list.StateStr();
        // Only filters that took part are written.
        QCOMPARE(state, Block(QStringLiteral("LName"), {QStringLiteral("Enabled=1"), QStringLiteral("FieldString=SMI"),
                                                        QStringLiteral("UseSoundex=0")}));

        const QString condition = list.FilterStr();
        // ResetAllValues clears the ftFilter values but skips the masked filter, which keeps its
        // value keep.
        list.ResetAllValues({TCvFilterType::ftFilter});
        QCOMPARE(static_cast<TStringFilter*>(list.Items(0))->FieldString(), QString());
        QCOMPARE(masked->FieldString(), QStringLiteral("keep"));

        // The search frame's two leading characters and unknown blocks are ignored.
        list.SetStateStr(QStringLiteral("00") + Block(QStringLiteral("Other"), {QStringLiteral("FieldString=x")}) +
                         STX + QStringLiteral("NoSeparator") + ETX +
                         state.toLower().replace(QStringLiteral("smi"), QStringLiteral("SMI")));
        // Lower-casing the whole state still loads, since keys match whatever their case; only the
        // value is set back to SMI, so the condition equals the saved one.
        QCOMPARE(list.FilterStr(), condition);
        QVERIFY(list.Items(0)->FilterInUse());
        QVERIFY(!list.Items(1)->FilterInUse());
        // Only LName is in use, so the list summary is its line alone.
        QCOMPARE(list.Summary(), list.Items(0)->Summary());
    }

    // Each row gives a now, a delta and a unit, and the expected start and end of the unit
    // reached.
    void relativeDates_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        // The end of a unit is the last millisecond of its last day.
        const QTime end(23, 59, 59, 999);
        const QDateTime wednesday(QDate(2026, 12, 9), QTime(14, 30));
        const QDateTime sunday(QDate(2026, 12, 13), QTime(8, 0));
        QTest::newRow("this week, Wednesday")
            << wednesday << 0 << int(TDateDeltaUnit::duWeek) << QDateTime(QDate(2026, 12, 6), QTime(0, 0))
            << QDateTime(QDate(2026, 12, 12), end);
        QTest::newRow("this week, Sunday")
            << sunday << 0 << int(TDateDeltaUnit::duWeek) << QDateTime(QDate(2026, 12, 6), QTime(0, 0))
            << QDateTime(QDate(2026, 12, 12), end);
        // A month's end is its own last day, 31 in January.
        QTest::newRow("this month, 31 January")
            << QDateTime(QDate(2027, 1, 31), QTime(9, 0)) << 0 << int(TDateDeltaUnit::duMonth)
            << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << QDateTime(QDate(2027, 1, 31), end);
        // Going back one month from 31 March lands in February, which runs from the 1st to the
        // 28th in 2027.
        QTest::newRow("last month, 31 March")
            << QDateTime(QDate(2027, 3, 31), QTime(9, 0)) << -1 << int(TDateDeltaUnit::duMonth)
            << QDateTime(QDate(2027, 2, 1), QTime(0, 0)) << QDateTime(QDate(2027, 2, 28), end);
        // One year back from December 2026 is all of 2025.
        QTest::newRow("last year") << wednesday << -1 << int(TDateDeltaUnit::duYear)
                                   << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << QDateTime(QDate(2025, 12, 31), end);
        QTest::newRow("yesterday") << wednesday << -1 << int(TDateDeltaUnit::duDay)
                                   << QDateTime(QDate(2026, 12, 8), QTime(0, 0)) << QDateTime(QDate(2026, 12, 8), end);
    }
    // Each row is checked at the start and the end of the unit, and once with an unknown unit.
    void relativeDates()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, delta);
        QFETCH(int, unit);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        // Moves the shared clock for this row; the end of the slot puts back the Wednesday the
        // other slots expect.
        m_clock.SetNow(now);
        const auto u = static_cast<TDateDeltaUnit>(unit);
        QCOMPARE(CalcRelativeDate(MakeRelativeDate(RelativeDateNow(), delta, u, TDateUnitBoundary::ubStart)), from);
        QCOMPARE(CalcRelativeDate(MakeRelativeDate(RelativeDateNow(), delta, u, TDateUnitBoundary::ubEnd)), to);
        QCOMPARE(CalcRelativeDate(MakeRelativeDate(RelativeDateNow(), delta, static_cast<TDateDeltaUnit>(7),
                                                   TDateUnitBoundary::ubEnd)),
                 RelativeDateNow()); // an unknown unit leaves the start as it is
        m_clock.SetNow(QDateTime(QDate(2026, 12, 9), QTime(14, 30)));
    }

    void rangeTexts()
    {
        // Seven days back from the start of today, through the end of today. The description's
        // placeholders are filled from the from-end.
        const TRelativeDateRange previous = MakeRelativeDateRange(
            MakeRelativeDate(RelativeDateNow(), -7, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
            MakeRelativeDate(RelativeDateNow(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd),
            QStringLiteral("Previous [From.Delta.Neg] [from.deltaunit.tolower](s)"));
        // [From.Delta.Neg] gives 7 from the delta -7, and [from.deltaunit.tolower] gives the unit
        // name in lower case; placeholder names match whatever their case.
        QCOMPARE(ExpandRangeDescription(previous), QStringLiteral("Previous 7 day(s)"));
        QCOMPARE(DescribeRelativeDate(previous.FromDate), QStringLiteral("Start of current day + -7 days"));
        TRelativeDateRangeFilter filter(QStringLiteral("Permit.ApplyDate"), previous);
        // DisplayText adds the resolved dates: 9 December minus 7 days is 2 December.
        QCOMPARE(filter.DisplayText(), QStringLiteral("Previous 7 day(s) (12/2/2026 to 12/9/2026)"));
        QCOMPARE(filter.FilterStr(m_dialect),
                 QStringLiteral("(Permit.ApplyDate BETWEEN '2026-12-02T00:00:00.000' AND '2026-12-09T23:59:59.999')"));
        // For PostgreSQL a start at midnight is written as a bare date, while the end keeps its
        // time.
        QCOMPARE(filter.FilterStr(TCvSqlDialect(TCvProvider::PostgreSQL)),
                 QStringLiteral("(Permit.ApplyDate BETWEEN '2026-12-02' AND '2026-12-09T23:59:59.999')"));

        // A from-end at RelativeDateNone leaves the range open below, so only an upper bound is
        // written and the text reads Before.
        const TRelativeDateRange overPast = MakeRelativeDateRange(
            MakeRelativeDate(RelativeDateNone(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
            MakeRelativeDate(RelativeDateNow(), -1, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd));
        filter.SetRelativeDateRange(overPast);
        QCOMPARE(filter.FilterStr(m_dialect), QStringLiteral("(Permit.ApplyDate <= '2026-12-08T23:59:59.999')"));
        QCOMPARE(filter.DisplayText(), QStringLiteral("Before 12/8/2026"));
        QCOMPARE(filter.Summary(),
                 filter.FormatSummaryLine(QStringLiteral("Start of day of 12/30/1899 to end of current day + -1 day")));

        // MaxDateTime as the to-end leaves the range open above, giving >= and the text After.
        const TRelativeDateRange overFuture = MakeRelativeDateRange(
            MakeRelativeDate(RelativeDateNow(), 1, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
            MakeRelativeDate(MaxDateTime(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd));
        filter.SetRelativeDateRange(overFuture);
        QCOMPARE(filter.FilterStr(m_dialect), QStringLiteral("(Permit.ApplyDate >= '2026-12-10T00:00:00.000')"));
        QCOMPARE(filter.DisplayText(), QStringLiteral("After 12/10/2026"));
        // After a save and load the open end is a plain date far ahead: a BETWEEN finding the same rows.
        filter.SetStateStr(filter.StateStr());
        QCOMPARE(filter.FilterStr(m_dialect),
                 QStringLiteral("(Permit.ApplyDate BETWEEN '2026-12-10T00:00:00.000' AND '9999-12-31T23:59:59.999')"));

        // An empty range gives no condition and no summary. fnoIsNull_Or adds nothing to that,
        // while fnoIsNull_Only gives the NULL test alone.
        filter.SetRelativeDateRange(TRelativeDateRange());
        QCOMPARE(filter.FilterStr(m_dialect), QString());
        QCOMPARE(filter.Summary(), QString());
        filter.SetNullOption(TCvFilterNullOptions::fnoIsNull_Or);
        QCOMPARE(filter.FilterStr(m_dialect), QString());
        filter.SetNullOption(TCvFilterNullOptions::fnoIsNull_Only);
        QCOMPARE(filter.FilterStr(m_dialect), QStringLiteral("(Permit.ApplyDate IS NULL)"));
    }

    void dateRangeStateText()
    {
        TRelativeDateRangeFilter filter(QStringLiteral("D"));
        filter.SetEnabled(true);
        filter.SetRelativeDateRange(MakeRelativeDateRange(
            MakeRelativeDate(RelativeDateNow(), -7, TDateDeltaUnit::duWeek, TDateUnitBoundary::ubCurrentDayStart),
            MakeRelativeDate(QDateTime(QDate(2026, 1, 2), QTime(0, 0)), 0, TDateDeltaUnit::duYear,
                             TDateUnitBoundary::ubEnd),
            QStringLiteral("Over")));
        // Each end is written as StartDate, Delta, DeltaUnit and DateUnitBoundary under a From. or
        // To. prefix. Enum values are written as numbers and dates as month/day/year, and the
        // description comes last.
        const QString state = filter.StateStr();
        QCOMPARE(state, QStringList({QStringLiteral("Enabled=1"), QStringLiteral("From.StartDate=12/29/1899"),
                                     QStringLiteral("From.Delta=-7"), QStringLiteral("From.DeltaUnit=1"),
                                     QStringLiteral("From.DateUnitBoundary=2"), QStringLiteral("To.StartDate=1/2/2026"),
                                     QStringLiteral("To.Delta=0"), QStringLiteral("To.DeltaUnit=3"),
                                     QStringLiteral("To.DateUnitBoundary=1"), QStringLiteral("Description=Over")})
                            .join(US));
        const TRelativeDateRange range = filter.RelativeDateRange();
        // Resetting, then loading the saved text, must give back an equal range.
        filter.ResetValue();
        filter.SetStateStr(state);
        QVERIFY(filter.RelativeDateRange() == range);
        // A delta that is not a number, or a date with month 13, throws EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, filter.SetStateStr(QStringLiteral("From.Delta=x")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, filter.SetStateStr(QStringLiteral("To.StartDate=13/45/2026")));

        // Undo returns to the range held when the modified flag was last cleared.
        filter.SetModified(false);
        filter.SetRelativeDateRange(TRelativeDateRange());
        filter.UndoChanges();
        QVERIFY(filter.RelativeDateRange() == range);
    }

    // Each row holds a delta and unit whose date cannot be computed; | stands for US and is
    // replaced before loading.
    void outOfRangeOffsetsAreRefused_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::newRow("years") << "From.Delta=-2000000000|From.DeltaUnit=3";
        QTest::newRow("months past year 9999") << "To.StartDate=12/9/2026|To.Delta=100000|To.DeltaUnit=2";
        QTest::newRow("days") << "From.Delta=2147483647|From.DeltaUnit=0";
        QTest::newRow("weeks") << "From.Delta=-400000|From.DeltaUnit=1";
    }
    // The error message must name the field by its title, and the filter must fall back to its
    // default range.
    void outOfRangeOffsetsAreRefused()
    {
        QFETCH(QString, entries);
        const TRelativeDateRange week = MakeRelativeDateRange(
            MakeRelativeDate(RelativeDateNow(), -7, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
            MakeRelativeDate(RelativeDateNow(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd));
        // This default is the range the filter returns to when a loaded range is refused.
        TRelativeDateRangeFilter filter(QStringLiteral("Permit.ApplyDate"), week);
        filter.SetFieldTitle(QStringLiteral("Application Date"));
        filter.SetEnabled(true);
        QString message;
        try {
            filter.SetStateStr(QString(entries).replace(QLatin1Char('|'), US));
        } catch (const EConvertError& error) {
            message = error.Message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("The date range of Application Date reaches beyond")),
                 qPrintable(message));
        // The refused range is gone; the filter searches its default again.
        QVERIFY(filter.RelativeDateRange() == week);
        QVERIFY(!filter.FilterStr(m_dialect).isEmpty());

        // Set from code instead of loaded, the range is refused before any SQL is written.
        TRelativeDateRange far = week;
        // Five million days back, some 13,700 years, lies before year 1. SetRelativeDateRange
        // takes it without error, and only FilterStr throws.
        far.FromDate.Delta = -5'000'000;
        filter.SetRelativeDateRange(far);
        QVERIFY_THROWS_EXCEPTION(EConvertError, filter.FilterStr(m_dialect));
    }

    // The first pair is before the change and the second after. The end that changed wins, and the
    // other end is set equal to it when it is empty or the two cross: 9 after 5 drags the to-end
    // to 9, and 1 before 5 drags the from-end to 1.
    void reconcileDragsTheOtherEnd()
    {
        const QDateTime d1(QDate(2026, 1, 1), QTime(0, 0));
        const QDateTime d5(QDate(2026, 1, 5), QTime(0, 0));
        const QDateTime d9(QDate(2026, 1, 9), QTime(0, 0));
        const QDateTime none = RelativeDateNone();
        QCOMPARE(ReconcileDatePair({none, none}, {d5, none}), TDatePair(d5, d5));
        QCOMPARE(ReconcileDatePair({d1, d5}, {d9, d5}), TDatePair(d9, d9));
        QCOMPARE(ReconcileDatePair({d5, d9}, {d5, d1}), TDatePair(d1, d1));
    }
};

// No slot here creates a widget.
PR_TEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
