/*
 * Runs SQL Server statements through the dialect layer against real tables on the configured
 * backend, SQLite or PostgreSQL, and checks the rows that come back. Before each test, init opens
 * a fresh database and fills a People table with four rows chosen to hold a null rank, a null
 * name, an empty datetime and neighbouring dates. Every statement goes through column(), which
 * expands type placeholders, translates, binds any values and reports a failed statement as a test
 * failure. The tests cover null ordering, TOP, hints and qualifiers, case-insensitive text,
 * datetime binding and literals, LIKE escaping and the index-friendly LIKE condition, SOUNDEX, and
 * creation of the soundex function under concurrent connections.
 */
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <latch>
#include <thread>

// A workstation far from the server's time zone (the test cluster runs in the machine's zone)
// shows whether local times stay local on both sides.
static void useDistantTimeZone()
{
    // The zone is set in the environment first; tzset then makes the C library reread TZ, so later
    // local-time conversions in this process use it.
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
}
// Runs the function at static initialisation, before main and before any test creates a datetime.
Q_CONSTRUCTOR_FUNCTION(useDistantTimeZone)

// Translated SQL Server statements against real tables, on SQLite and on PostgreSQL.
class TestDbSqlDialect : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Unique name of this test's connection; cleanup closes the connection by this name.
    QString m_connectionName;
    QSqlDatabase m_conn;

    // Built from the connection on each call, so it follows whichever backend init opened.
    TCvSqlDialect dialect() const { return TCvSqlDialect::For(m_conn); }
    // The Dialect.dbo and Dialect.. rows in sqlServerStatementsRun_data qualify tables with this
    // database's name.
    QString connectionString() const { return m_db->ConnectionString(QStringLiteral("DIALECT")); }

    // Runs the translated statement; the first column of every row, or a failure.
    QVariantList column(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(m_conn);
        query.setForwardOnly(true);
        // Placeholders such as %TEXT% and %DATETIME% are expanded before Translate rewrites the
        // SQL Server syntax.
        const QString translated = dialect().Translate(dialect().ExpandTypes(sql));
        bool ok;
        if (values.isEmpty()) {
            ok = query.exec(translated); // PostgreSQL prepares no DDL
        } else {
            // A failed prepare leaves ok false, so exec is skipped and the error below is
            // reported.
            ok = query.prepare(translated);
            for (const QVariant& value : values)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
        if (!ok) {
            // qFail records the failure and returns; the caller gets an empty list, so its own
            // comparison fails as well.
            QTest::qFail(qPrintable(translated + QStringLiteral(": ") + query.lastError().text()), __FILE__, __LINE__);
            return {};
        }
        // Only the first column of each row is kept.
        QVariantList result;
        while (query.next())
            result.append(query.value(0));
        return result;
    }
    QStringList texts(const QString& sql, const QVariantList& values = {})
    {
        QStringList result;
        for (const QVariant& value : column(sql, values))
            result.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
        return result;
    }

    // Converts UTF-8 literals, which the non-ASCII names need.
    static QStringList strings(std::initializer_list<const char*> items)
    {
        QStringList result;
        for (const char* item : items)
            result.append(QString::fromUtf8(item));
        return result;
    }

    // The last millisecond of 9 December, so K1 sits just before K3's 10 December and a day after
    // K4's 8 December; the boundary rows below rely on this.
    static QDateTime stamp() { return QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59, 999)); }

private slots:
    void init()
    {
        // init runs before each test function, so every test starts from its own database and the
        // same four rows.
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        QDir().mkpath(QDir(m_db->Folder()).filePath(QStringLiteral("Data")));
        m_connectionName = TCvSqlConnector::UniqueConnectionName(QStringLiteral("dialect"));
        m_conn =
            TCvSqlConnector::Open(connectionString(), m_connectionName, TCvSqlConnector::OpenMode::CreateIfMissing);
        column(QStringLiteral("CREATE TABLE People (UniqueKey %KEY% PRIMARY KEY, Name %TEXT%, Born %DATETIME%, "
                              "Rank %INT%)"));
        // Typed null variants bind NULL for the int and text columns.
        const QVariant noRank(QMetaType::fromType<int>());
        const QVariant noName(QMetaType::fromType<QString>());
        // K2 has no rank and an empty datetime, K4 has no name; so ORDER BY Rank gives K2 (null),
        // K3 (1), K1 (2), K4 (3).
        const QList<QVariantList> rows = {
            {QStringLiteral("K1"), QStringLiteral("SMITH"), TCvSqlDialect::ToDatabase(stamp()), 2},
            {QStringLiteral("K2"), QStringLiteral("Smythe"), TCvSqlDialect::ToDatabase(QDateTime()), noRank},
            {QStringLiteral("K3"), QStringLiteral("Jones"), TCvSqlDialect::ToDatabase(QDate(2026, 12, 10)), 1},
            {QStringLiteral("K4"), noName, TCvSqlDialect::ToDatabase(QDate(2026, 12, 8)), 3},
        };
        for (const QVariantList& row : rows)
            column(QStringLiteral("INSERT INTO People (UniqueKey, Name, Born, Rank) VALUES (?, ?, ?, ?)"), row);
    }
    void cleanup()
    {
        // The handle is dropped before Close so that no copy of the connection is still held while
        // it is removed.
        m_conn = QSqlDatabase();
        TCvSqlConnector::Close(m_connectionName);
        // The database goes only after its connection is closed.
        m_db.reset();
    }

    void sqlServerStatementsRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        auto row = [](const char* name, const char* sql, std::initializer_list<const char*> expected) {
            QTest::newRow(name) << QString::fromUtf8(sql) << strings(expected);
        };
        // SQL Server sorts nulls first ascending and last descending; the translation must keep
        // that on each backend.
        row("nulls first ascending", "SELECT UniqueKey FROM People ORDER BY Rank", {"K2", "K3", "K1", "K4"});
        row("nulls last descending", "SELECT UniqueKey FROM People ORDER BY Rank DESC", {"K4", "K1", "K3", "K2"});
        row("null text first", "SELECT UniqueKey FROM People ORDER BY Name, UniqueKey", {"K4", "K3", "K1", "K2"});
        // TOP n and TOP (n) become a row limit that applies after ORDER BY, including inside a
        // subquery.
        row("top caps rows", "SELECT TOP 2 UniqueKey FROM People ORDER BY UniqueKey", {"K1", "K2"});
        row("top caps the ordered rows", "SELECT TOP (1) UniqueKey FROM People ORDER BY Rank DESC", {"K4"});
        row("top in a subquery",
            "SELECT UniqueKey FROM People WHERE UniqueKey = (SELECT TOP 1 UniqueKey FROM People ORDER BY "
            "Rank)",
            {"K2"});
        // ISNULL replaces K2's null rank with -1.
        row("isnull", "SELECT ISNULL(Rank, -1) FROM People ORDER BY UniqueKey", {"2", "-1", "1", "3"});
        // Brackets, (nolock) and WITH (NOLOCK) hints, the N prefix and the database and dbo
        // qualifiers must all be translated away.
        row("brackets, hint and own database",
            "SELECT [Name] FROM Dialect.dbo.People (nolock) WHERE [UniqueKey] = 'K1'", {"SMITH"});
        row("two dots and WITH hint", "SELECT p.Name FROM Dialect..People p WITH (NOLOCK) WHERE p.UniqueKey = N'K3'",
            {"Jones"});
        row("dbo", "SELECT COUNT(*) FROM dbo.People", {"4"});
        // Name is %TEXT% and compares without case; UniqueKey is %KEY% and keeps case, so 'k1'
        // finds nothing.
        row("text ignores case", "SELECT UniqueKey FROM People WHERE Name = 'smith' OR Name IN ('JONES') ORDER BY 1",
            {"K1", "K3"});
        row("like ignores case", "SELECT UniqueKey FROM People WHERE Name LIKE 'SMY%'", {"K2"});
        row("keys keep case", "SELECT UniqueKey FROM People WHERE UniqueKey = 'k1'", {});
        // Smith and Smythe share a code; Jones does not.
        row("soundex", "SELECT UniqueKey FROM People WHERE SOUNDEX(Name) = SOUNDEX('Smith') ORDER BY UniqueKey",
            {"K1", "K2"});
        // SOUNDEX of K4's null name stays null, so ISNULL gives none.
        row("soundex of null", "SELECT ISNULL(SOUNDEX(Name), 'none') FROM People WHERE UniqueKey = 'K4'", {"none"});
        // LENGTH is accepted by both backends; NEWID must return its 36-character textual form.
        row("newid", "SELECT LENGTH(NEWID())", {"36"});
    }
    void sqlServerStatementsRun()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(sql), expected);
    }

    // OrderByClause must give the same null order as the translated ORDER BY rows, with brackets
    // around the column too.
    void orderByClauseSortsNullsAsTheServerDid()
    {
        const QString sql = QStringLiteral("SELECT UniqueKey FROM People ORDER BY ");
        QCOMPARE(texts(sql + dialect().OrderByClause(QStringLiteral("Rank"))), strings({"K2", "K3", "K1", "K4"}));
        QCOMPARE(texts(sql + dialect().OrderByClause(QStringLiteral("[Rank] DESC"))),
                 strings({"K4", "K1", "K3", "K2"}));
    }

    void boundDateTimesCompareWithStored_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("expected");
        const QDateTime local = stamp();
        QTest::newRow("stored form") << QStringLiteral("Born = ?") << TCvSqlDialect::ToDatabase(local)
                                     << strings({"K1"});
        // The UTC form of the same instant must match the stored local value.
        QTest::newRow("from utc") << QStringLiteral("Born = ?") << TCvSqlDialect::ToDatabase(local.toUTC())
                                  << strings({"K1"});
        // A QDateTime bound without ToDatabase must also match the stored form.
        QTest::newRow("plain local QDateTime") << QStringLiteral("Born = ?") << QVariant(local) << strings({"K1"});
        // Millisecond precision is kept: one millisecond earlier than K1 takes in K1 and K3; K2's
        // empty datetime matches none of these conditions.
        QTest::newRow("one millisecond before")
            << QStringLiteral("Born > ?") << TCvSqlDialect::ToDatabase(local.addMSecs(-1)) << strings({"K1", "K3"});
        QTest::newRow("strictly before") << QStringLiteral("Born < ?") << TCvSqlDialect::ToDatabase(local)
                                         << strings({"K4"});
        QTest::newRow("date") << QStringLiteral("Born = ?") << TCvSqlDialect::ToDatabase(QDate(2026, 12, 10))
                              << strings({"K3"});
        // K4 is stored as the start of 8 December, so <= that date finds it alone.
        QTest::newRow("up to a date") << QStringLiteral("Born <= ?") << TCvSqlDialect::ToDatabase(QDate(2026, 12, 8))
                                      << strings({"K4"});
    }
    void boundDateTimesCompareWithStored()
    {
        QFETCH(QString, condition);
        QFETCH(QVariant, value);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(QStringLiteral("SELECT UniqueKey FROM People WHERE ") + condition +
                           QStringLiteral(" ORDER BY UniqueKey"),
                       {value}),
                 expected);
    }

    // Same comparisons with literals in the statement instead of bound values; the last pair spans
    // all of 9 December up to stamp(), which only K1 falls in.
    void dateLiteralsCompareWithStored()
    {
        const TCvSqlDialect d = dialect();
        const QString sql = QStringLiteral("SELECT UniqueKey FROM People WHERE ");
        QCOMPARE(texts(sql + QStringLiteral("Born = ") + d.DateLiteral(QDate(2026, 12, 10))), strings({"K3"}));
        QCOMPARE(texts(sql + QStringLiteral("Born <= ") + d.DateLiteral(QDate(2026, 12, 8))), strings({"K4"}));
        QCOMPARE(texts(sql + QStringLiteral("Born >= ") + d.DateLiteral(QDate(2026, 12, 9)) +
                       QStringLiteral(" AND Born <= ") + d.DateTimeLiteral(stamp())),
                 strings({"K1"}));
    }

    void readsBackWhatWasStored()
    {
        const QVariantList born =
            column(QStringLiteral("SELECT Born FROM People WHERE UniqueKey IN ('K1', 'K2') ORDER BY UniqueKey"));
        QCOMPARE(born.size(), 2);
        // The value read back must equal the local stamp despite the distant zone set at startup.
        QCOMPARE(TCvSqlDialect::DateTimeFromDatabase(born[0]), stamp());
        // K2's empty datetime comes back invalid.
        QVERIFY(!TCvSqlDialect::DateTimeFromDatabase(born[1]).isValid());
    }

    void getDateIsTheLocalNow()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // K1 two minutes ago, K3 an hour ahead and K4 a day ago; K2 keeps its empty datetime and
        // is not found.
        const QList<QPair<const char*, QDateTime>> born = {
            {"K1", now.addSecs(-120)}, {"K3", now.addSecs(3600)}, {"K4", now.addDays(-1)}};
        for (const auto& [key, when] : born)
            column(QStringLiteral("UPDATE People SET Born = ? WHERE UniqueKey = ?"),
                   {TCvSqlDialect::ToDatabase(when), QString::fromLatin1(key)});
        // GETDATE must give local time: if it were taken in another zone than the stored local
        // values, the two-minute and one-hour rows could land on the wrong side.
        QCOMPARE(texts(QStringLiteral("SELECT UniqueKey FROM People WHERE Born <= GETDATE() ORDER BY UniqueKey")),
                 strings({"K1", "K4"}));
        const QVariantList serverNow = column(QStringLiteral("SELECT GETDATE()"));
        QCOMPARE(serverNow.size(), 1);
        const QDateTime read = TCvSqlDialect::DateTimeFromDatabase(serverNow[0]);
        // The server's now must lie within a minute of the client's.
        QVERIFY2(qAbs(read.secsTo(now)) < 60, qPrintable(read.toString(Qt::ISODateWithMs)));
    }

    void likeMatchesEscapedValuesLiterally_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        // Each escaped prefix matches only literally: 50% does not find 50x, a_ does not find axb,
        // and an escaped backslash does not find cd.
        QTest::newRow("percent") << QStringLiteral("50%") << strings({"50%", "50% off"});
        QTest::newRow("underscore") << QStringLiteral("a_") << strings({"a_b"});
        QTest::newRow("escape character") << QStringLiteral("c\\") << strings({"c\\d"});
        QTest::newRow("quote, other case") << QStringLiteral("IT'S") << strings({"it's"});
        // An empty prefix leaves just %, so every code matches, in Code order.
        QTest::newRow("empty") << QString() << strings({"50%", "50% off", "50x", "a_b", "axb", "c\\d", "cd", "it's"});
    }
    void likeMatchesEscapedValuesLiterally()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        column(QStringLiteral("CREATE TABLE Codes (Code %TEXT%)"));
        for (const char* code : {"50%", "50x", "50% off", "a_b", "axb", "c\\d", "cd", "it's"})
            column(QStringLiteral("INSERT INTO Codes (Code) VALUES (?)"), {QString::fromUtf8(code)});
        const TCvSqlDialect d = dialect();
        // The pattern is the escaped prefix followed by a live % wildcard.
        const QString pattern = d.LikeEscape(prefix) + QLatin1Char('%');
        const QString order = QStringLiteral(" ORDER BY Code");
        // The bound pattern and the same pattern inlined through QuotedString must find the same
        // rows; the quote row tests the inlined form.
        QCOMPARE(texts(QStringLiteral("SELECT Code FROM Codes WHERE Code LIKE ? ") + d.LikeEscapeClause() + order,
                       {pattern}),
                 expected);
        QCOMPARE(texts(QStringLiteral("SELECT Code FROM Codes WHERE Code LIKE ") +
                       TCvSqlDialect::QuotedString(pattern) + QLatin1Char(' ') + d.LikeEscapeClause() + order),
                 expected);
    }

    void textIgnoresCaseBeyondAscii_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("equal") << QString::fromUtf8("Name = 'élodie'") << strings({"ÉLODIE"});
        QTest::newRow("like") << QString::fromUtf8("Name LIKE 'é%'") << strings({"ÉLODIE", "élan"});
        // The escape character works together with case folding of Ö.
        QTest::newRow("like with escape") << QString::fromUtf8("Name LIKE 'ö\\_%' ESCAPE '\\'") << strings({"Ö_ZIL"});
        // An accented character counts as one character for _.
        QTest::newRow("underscore is one character") << QString::fromUtf8("Name LIKE '_LAN'") << strings({"élan"});
        QTest::newRow("greek and cyrillic")
            << QString::fromUtf8("Name IN ('ωmega', 'жук')") << strings({"Ωmega", "ЖУК"});
        QTest::newRow("wildcards inside") << QStringLiteral("Name LIKE '%z_l'") << strings({"ÖXZIL", "Ö_ZIL"});
        // Case folds but accents stay: elo% finds Elodie, not ÉLODIE.
        QTest::newRow("accents still count") << QStringLiteral("Name LIKE 'elo%'") << strings({"Elodie"});
        QTest::newRow("ascii") << QStringLiteral("Name = 'ELODIE'") << strings({"Elodie"});
    }
    void textIgnoresCaseBeyondAscii()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, expected);
        column(QStringLiteral("CREATE TABLE Names (Name %TEXT%)"));
        // The index is present so the results hold with it on the column.
        column(QStringLiteral("CREATE INDEX Names_Name ON Names (Name)"));
        for (const char* name : {"ÉLODIE", "élan", "Elodie", "Ö_ZIL", "ÖXZIL", "Ωmega", "ЖУК"})
            column(QStringLiteral("INSERT INTO Names (Name) VALUES (?)"), {QString::fromUtf8(name)});
        QStringList found = texts(QStringLiteral("SELECT Name FROM Names WHERE ") + condition);
        // The statement has no ORDER BY, so both sides are sorted before comparing.
        found.sort();
        QCOMPARE(found, expected);
    }

    // The condition of a typed beginning gives the rows of the plain LIKE, whatever bounds it
    // adds for an index: at the edges of those bounds, and where no upper bound folds to itself.
    void likeConditionFindsWhatLikeFinds_data()
    {
        QTest::addColumn<QString>("typed");
        // The typed beginnings include case variants, dotted and dotless i, characters beyond
        // ASCII, quotes, wildcards, backslash and characters at the ends of the ASCII range.
        for (const char* typed : {"wil", "WIL", "W\u0130L", "wi", "w", "wiz", "WILZ", "\u00d6", "o'n", "w_l", "wil%z",
                                  "WILSON", "\xf0\x9f\x98\x80", "@", "z", "~", "back\\", "\u0131"})
            QTest::newRow(typed) << QString::fromUtf8(typed);
    }
    void likeConditionFindsWhatLikeFinds()
    {
        QFETCH(QString, typed);
        column(QStringLiteral("CREATE TABLE Names (Name %TEXT%)"));
        column(QStringLiteral("CREATE INDEX Names_Name ON Names (Name)"));
        // Names sit just inside and outside any bound built from those beginnings, such as wil{
        // and wj after wil, and include combining-dot and case variants.
        for (const char* name : {"WILSON",
                                 "wilkes",
                                 "WIL",
                                 "wi",
                                 "W",
                                 "WIM",
                                 "WILZ",
                                 "wil{",
                                 "WIZARD",
                                 "wj",
                                 "WI\u0307L",
                                 "W\u0130LLIAM",
                                 "w\u0131lma",
                                 "\u00d6ZIL",
                                 "\u00f6z",
                                 "\u00d7",
                                 "O'NEIL",
                                 "o'neal",
                                 "\xf0\x9f\x98\x80SMILE",
                                 "\xf0\x9f\x98\x81X",
                                 "@HOME",
                                 "AARON",
                                 "ab",
                                 "z",
                                 "Z~",
                                 "{",
                                 "~x",
                                 "\x7f",
                                 "back\\slash",
                                 "backslash"})
            column(QStringLiteral("INSERT INTO Names (Name) VALUES (?)"), {QString::fromUtf8(name)});
        // A null name must be left out by both conditions.
        column(QStringLiteral("INSERT INTO Names (Name) VALUES (NULL)"));
        const TCvSqlDialect d = dialect();
        // The same search pattern feeds both the plain LIKE and LikeCondition.
        const QString pattern = TCvSqlDialect::QuotedString(d.SearchPattern(typed + QLatin1Char('%')));
        const QString select = QStringLiteral("SELECT Name FROM Names WHERE ");
        // The plain LIKE gives the expected rows; LikeCondition must return the same set.
        QStringList expected = texts(select + QStringLiteral("Name LIKE ") + pattern);
        QStringList found = texts(select + d.LikeCondition(QStringLiteral("Name"), pattern));
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
    }

    // SQLite seeks the index of a text column for a typed beginning, in the column's order, where
    // its LIKE alone reads every row.
    void likeConditionSeeksTheIndex()
    {
        if (dialect().IsPostgreSQL())
            QSKIP("PostgreSQL chooses among its indexes by the statistics of the data");
        column(QStringLiteral("CREATE TABLE Names (Name %TEXT%, Other %TEXT%)"));
        // The index holds both columns, so it can cover the query and give the ORDER BY without a
        // sort.
        column(QStringLiteral("CREATE INDEX Names_Name ON Names (Name, Other)"));
        QSqlQuery plan(m_conn);
        QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT Name FROM Names WHERE ") +
                          dialect().LikeCondition(QStringLiteral("Name"), QStringLiteral("'wil%'")) +
                          QStringLiteral(" ORDER BY Name, Other LIMIT 10")));
        QStringList steps;
        while (plan.next())
            steps.append(plan.value(3).toString());
        // A single step: a range search of the index, with no full scan and no separate sort.
        QCOMPARE(steps,
                 QStringList{QStringLiteral("SEARCH Names USING COVERING INDEX Names_Name (Name>? AND Name<?)")});
    }

    void soundexInSqlEqualsSoundexInCpp()
    {
        const QStringList names =
            strings({"Robert",   "Rupert",     "Tymczak",   "Pfister", "Ashcraft",  "O'NEIL",    "",
                     "Lloyd",    "123",        "  smith",   "Müller",  "Straße",    "Æbelø",     "ıvan",
                     "Honeyman", "Washington", "Gutierrez", "Lee",     "VanDeusen", "Mc-Donald", "x"});
        column(QStringLiteral("CREATE TABLE Names (Name %TEXT%)"));
        for (const QString& name : names)
            column(QStringLiteral("INSERT INTO Names (Name) VALUES (?)"), {name});
        QSqlQuery query(m_conn);
        QVERIFY2(query.exec(QStringLiteral("SELECT Name, SOUNDEX(Name) FROM Names")),
                 qPrintable(query.lastError().text()));
        int rows = 0;
        while (query.next()) {
            const QString name = query.value(0).toString();
            // Each row's SQL SOUNDEX must equal the C++ Soundex of the text read back.
            QCOMPARE(query.value(1).toString(), TCvSqlDialect::Soundex(name));
            ++rows;
        }
        // Counting rows shows every inserted name was compared.
        QCOMPARE(rows, names.size());
        QCOMPARE(texts(QStringLiteral("SELECT SOUNDEX('Rupert')")), strings({"R163"}));
    }

    // A program's connection only finds the function (a clerk's login may create nothing); setups
    // laying out at once each find or create it.
    void setupsProvideSoundexAtOnceAndProgramsOnlyFindIt()
    {
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("SQLite registers the function on each connection in memory.");
        // Dropping the function makes the database look laid out by an older setup.
        column(QStringLiteral("DROP FUNCTION public.soundex(text)"));
        try {
            // Opening a program's connection must throw, with a message naming the missing
            // function.
            TCvScopedConnection program(connectionString());
            QFAIL("a program's connection went on without the function");
        } catch (const EDatabaseError& error) {
            QVERIFY2(error.Message().contains(QLatin1String("laid out by an older setup and lacks the function "
                                                            "public.soundex")),
                     qPrintable(error.Message()));
        }
        // Eight threads open setup connections at once, each finding or creating the function;
        // none may fail.
        constexpr int connections = 8;
        std::latch start(connections);
        std::atomic<int> failures{0};
        // Each thread writes only its own slot, and the failure count is atomic.
        QStringList errors(connections);
        std::vector<std::thread> threads;
        for (int i = 0; i < connections; ++i) {
            threads.emplace_back([&, i] {
                const QString name = TCvSqlConnector::UniqueConnectionName(QStringLiteral("dialect-thread"));
                // Names are made before the latch, so the opens start together.
                start.arrive_and_wait();
                try {
                    TCvSqlConnector::Open(connectionString(), name, TCvSqlConnector::OpenMode::CreateIfMissing);
                } catch (const Exception& error) {
                    errors[i] = error.Message();
                    ++failures;
                }
                // Runs after a failure too, so no connection is left registered.
                TCvSqlConnector::Close(name);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY2(failures == 0, qPrintable(errors.join(QLatin1Char('\n'))));
        // After the threads, this test's connection finds the function again.
        QCOMPARE(texts(QStringLiteral("SELECT SOUNDEX('Ashcraft')")), strings({"A261"}));
    }
};

// Runs the test class without a GUI application.
PR_TEST_GUILESS_MAIN(TestDbSqlDialect)
#include "tst_db_sqldialect.moc"
