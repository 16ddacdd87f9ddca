/*
 * Applies filter lists to a query over a real Names table and checks which keys the query returns.
 * For each test, init builds a test database, creates the table and inserts five rows whose names
 * and times sit on wildcard and day boundaries. It then gives the query a three-line SQL: the
 * select, the word "where" and the condition line "1 = 1". Each test adds filters to a TFilterList
 * bound to that query, applies them and compares the sorted keys. The fixed clock anchors relative
 * dates at 9 December 2026, 14:30, and other cases cover the row cap, the empty data set and SQL
 * with no condition line.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "utFilterList.h"
#include "utRelativeDateRange.h"

#include <QtTest>

// Filter lists applied to a real query on both back ends.
class TestDbFilters : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TCvMSQuery> m_query;
    // Relative date ranges in relativeRangesFindTheirDays resolve against this fixed moment.
    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))};

    void insert(const QString& key, const QString& name, const QDateTime& seen)
    {
        // Seen is converted through TCvSqlDialect::ToDatabase. Row e passes an empty QDateTime,
        // which the null-option case later finds as a row with no Seen date.
        m_conn->ExecSQL(QStringLiteral("INSERT INTO Names (UniqueKey, LName, Seen) VALUES (?, ?, ?)"),
                        {key, name, TCvSqlDialect::ToDatabase(seen)});
    }

    QStringList keysFound()
    {
        QStringList keys;
        // Walks the query's whole current result set and then sorts the keys, so comparisons do
        // not depend on the order in which the back end returns rows.
        for (m_query->First(); !m_query->Eof(); m_query->Next())
            keys << m_query->FieldByName(QStringLiteral("UniqueKey")).AsString();
        keys.sort();
        return keys;
    }

    // Builds a non-exact LName filter. The cases below show it matches values that begin with the
    // typed text, ignoring case, with % and _ acting as wildcards.
    static TStringFilter* prefixFilter(const QString& value)
    {
        auto* filter = new TStringFilter(QStringLiteral("LName"));
        filter->SetExactMatch(false);
        filter->SetEnabled(true);
        filter->SetFieldString(value);
        return filter;
    }

private slots:
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        m_conn->Connect();
        // The %KEY%, %TEXT%, %DATETIME% and %INT% placeholders are expanded for the back end the
        // test database is using.
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE Names (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                        "LName %TEXT%, Seen %DATETIME%, Badge %TEXT%, Score %INT%)")));
        // Each time sits exactly on a day edge: a at the first moment of 2 December, and b at the
        // last millisecond of 9 December. c is at the last millisecond of 1 December and d at the
        // first moment of 10 December.
        insert(QStringLiteral("a"), QStringLiteral("O'NEIL"), QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
        insert(QStringLiteral("b"), QStringLiteral("5%OFF"), QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59, 999)));
        insert(QStringLiteral("c"), QStringLiteral("5_X"), QDateTime(QDate(2026, 12, 1), QTime(23, 59, 59, 999)));
        insert(QStringLiteral("d"), QStringLiteral("50X"), QDateTime(QDate(2026, 12, 10), QTime(0, 0)));
        insert(QStringLiteral("e"), QStringLiteral("Smith"), QDateTime());
        m_query = std::make_unique<TCvMSQuery>();
        m_query->SetConnection(m_conn.get());
        // The list rewrites the select line with its row cap and fills in the condition;
        // rowCapAndEmptyDataSet checks that the third line is still "1 = 1" when no filter is set.
        m_query->SetSQL({QStringLiteral("SELECT UniqueKey, LName, Seen FROM Names"), QStringLiteral("where"),
                         QStringLiteral("1 = 1")});
    }
    void cleanup()
    {
        m_query.reset();
        m_conn.reset();
        m_db.reset();
    }

    // A quote stays inside the literal; % and _ typed by the clerk are wildcards.
    void stringValuesAsTyped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("keys");
        // O'NEIL is found because the quote is kept inside the literal and case is ignored.
        QTest::newRow("quote") << "o'n" << QStringList{QStringLiteral("a")};
        // The % matches anything after 5, so 5%OFF, 5_X and 50X are all found.
        QTest::newRow("percent") << "5%" << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("underscore") << "5_"
                                    << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        // A leading % lets x match anywhere, which finds 5_X and 50X but not 5%OFF.
        QTest::newRow("percent inside") << "%x" << QStringList{QStringLiteral("c"), QStringLiteral("d")};
        // The _ matches exactly one character, so 5_X and 50X match, while 5%OFF has O where X is
        // needed.
        QTest::newRow("underscore inside") << "5_x" << QStringList{QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("plain prefix") << "5"
                                      << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    }
    void stringValuesAsTyped()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, keys);
        TFilterList list;
        list.SetDataSet(m_query.get());
        list.Add(prefixFilter(value));
        list.ApplyFilter();
        QCOMPARE(keysFound(), keys);
        // Applying the list adds the default cap of 1000 to the select line.
        QCOMPARE(m_query->SQL().at(0), QStringLiteral("SELECT TOP 1000  UniqueKey, LName, Seen FROM Names"));
    }

    void numbersWithoutQuotesMatchTextAndIntegerColumns_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("multipleValues");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("keys");
        // On the text column the value 007 matches only a's 007, not 7 or 07.
        QTest::newRow("text keeps leading zeros") << "Badge" << false << "007" << QStringList{QStringLiteral("a")};
        QTest::newRow("text list") << "Badge" << true << "007, 12"
                                   << QStringList{QStringLiteral("a"), QStringLiteral("d")};
        QTest::newRow("integer") << "Score" << false << "7" << QStringList{QStringLiteral("b")};
        // On the integer column 07 equals b's score of 7, and 12 equals c's score, so b and c are
        // found.
        QTest::newRow("integer list, zeros")
            << "Score" << true << "07, 12" << QStringList{QStringLiteral("b"), QStringLiteral("c")};
    }
    void numbersWithoutQuotesMatchTextAndIntegerColumns()
    {
        QFETCH(QString, field);
        QFETCH(bool, multipleValues);
        QFETCH(QString, value);
        QFETCH(QStringList, keys);
        // Rows a to d get these badges and scores in order (a 007/0, b 7/7, c 07/12, d 12/70),
        // while row e keeps nulls.
        const QStringList badges{QStringLiteral("007"), QStringLiteral("7"), QStringLiteral("07"),
                                 QStringLiteral("12")};
        const QList<int> scores{0, 7, 12, 70};
        for (int i = 0; i < 4; ++i)
            m_conn->ExecSQL(QStringLiteral("UPDATE Names SET Badge = ?, Score = ? WHERE UniqueKey = ?"),
                            {badges[i], scores[i], QString(QLatin1Char('a' + i))});
        auto* filter = new TStringFilter(field, value);
        filter->SetUseQuotes(false);
        filter->SetMultipleValues(multipleValues);
        filter->SetEnabled(true);
        TFilterList list;
        list.SetDataSet(m_query.get());
        list.Add(filter);
        list.ApplyFilter();
        QCOMPARE(keysFound(), keys);
    }

    void relativeRangesFindTheirDays_data()
    {
        // Each row builds a day-unit range against 9 December 2026, 14:30. Previous 7 days runs
        // from the start of 2 December to the end of 9 December, finding a and b but missing c. An
        // open start through the end of 1 December (delta -8) finds only c. From the start of 10
        // December up to MaxDateTime finds only d.
        QTest::addColumn<int>("fromDelta");
        QTest::addColumn<bool>("openStart");
        QTest::addColumn<bool>("openEnd");
        QTest::addColumn<QStringList>("keys");
        // Now is 9 December 2026, 14:30.
        QTest::newRow("previous 7 days") << -7 << false << false
                                         << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("over 7 days past") << -8 << true << false << QStringList{QStringLiteral("c")};
        QTest::newRow("from tomorrow on") << 1 << false << true << QStringList{QStringLiteral("d")};
    }
    void relativeRangesFindTheirDays()
    {
        QFETCH(int, fromDelta);
        QFETCH(bool, openStart);
        QFETCH(bool, openEnd);
        QFETCH(QStringList, keys);
        // The end of today, 9 December at 23:59:59.999, used as the closed end of the
        // previous-days range.
        const TRelativeDate now0 =
            MakeRelativeDate(RelativeDateNow(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd);
        const TRelativeDateRange range =
            openStart
                ? MakeRelativeDateRange(
                      MakeRelativeDate(RelativeDateNone(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
                      MakeRelativeDate(RelativeDateNow(), fromDelta, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd))
            : openEnd
                ? MakeRelativeDateRange(
                      MakeRelativeDate(RelativeDateNow(), fromDelta, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
                      MakeRelativeDate(MaxDateTime(), 0, TDateDeltaUnit::duDay, TDateUnitBoundary::ubEnd))
                : MakeRelativeDateRange(
                      MakeRelativeDate(RelativeDateNow(), fromDelta, TDateDeltaUnit::duDay, TDateUnitBoundary::ubStart),
                      now0);
        auto* filter = new TRelativeDateRangeFilter(QStringLiteral("Seen"), range);
        filter->SetEnabled(true);
        TFilterList list;
        list.SetDataSet(m_query.get());
        list.Add(filter);
        list.ApplyFilter();
        QCOMPARE(keysFound(), keys);

        // The stored search runs again in a fresh list and finds the same rows.
        const QString state = QStringLiteral("00") + list.StateStr();
        TFilterList loaded;
        loaded.SetDataSet(m_query.get());
        loaded.Add(new TRelativeDateRangeFilter(QStringLiteral("SEEN")));
        loaded.SetStateStr(state);
        loaded.ApplyFilter();
        QCOMPARE(keysFound(), keys);

        // With the null option set, rows without a Seen date are also returned, so e is added to
        // the keys found before.
        filter->SetNullOption(TCvFilterNullOptions::fnoIsNull_Or);
        list.ApplyFilter();
        QCOMPARE(keysFound(), keys + QStringList{QStringLiteral("e")});
    }

    void rowCapAndEmptyDataSet()
    {
        m_conn->StartTransaction();
        // The 1005 extra rows plus the five from init make 1010 in total.
        for (int i = 0; i < 1005; ++i)
            insert(QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Many"), QDateTime());
        m_conn->Commit();
        TFilterList list;
        list.SetDataSet(m_query.get());
        list.ApplyFilter();
        // With no filters, the default limit still caps the result at 1000 rows.
        QCOMPARE(m_query->RecordCount(), 1000);
        list.ApplyFilter(); // the cap is written once
        QCOMPARE(m_query->SQL().at(0), QStringLiteral("SELECT TOP 1000  UniqueKey, LName, Seen FROM Names"));
        QCOMPARE(m_query->SQL().at(2), QStringLiteral("1 = 1"));
        // A limit of 0 removes the cap: the select line loses TOP, and all 1010 rows come back.
        list.SetResultsLimit(0);
        list.ApplyFilter();
        QCOMPARE(m_query->SQL().at(0), QStringLiteral("SELECT  UniqueKey, LName, Seen FROM Names"));
        QCOMPARE(m_query->RecordCount(), 1010);
        // OpenEmptyDataSet leaves the query open but with no rows.
        list.OpenEmptyDataSet();
        QVERIFY(m_query->Active());
        QCOMPARE(m_query->RecordCount(), 0);
    }

    void queryWithoutConditionLineIsRefused()
    {
        // This SQL has only the select and WHERE lines and no condition line, and ApplyFilter
        // raises EDatabaseError for it.
        m_query->SetSQL({QStringLiteral("SELECT UniqueKey FROM Names"), QStringLiteral("WHERE")});
        TFilterList list;
        list.SetDataSet(m_query.get());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, list.ApplyFilter());
    }
};

PR_TEST_MAIN(TestDbFilters)
#include "tst_db_filters.moc"
