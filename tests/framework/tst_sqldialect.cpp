/*
 * Runs TCvSqlDialect through table-driven Qt tests with no database connection. Each *_data slot
 * declares columns and adds rows, and the slot of the same name fetches each row and compares the
 * dialect's output with it. Two dialects are built once and shared by every test: one for SQLite
 * and one for PostgreSQL, both given the database name "permits". Tests that need other settings
 * build their own dialect. Translation and ORDER BY output are also fed back through the dialect,
 * to check that a second pass changes nothing.
 */
#include "CvSqlDialect.h"
#include "TestMain.h"

#include <QtTest>

// SQL Server constructs rendered for each back end, without a database.
class TestSqlDialect : public QObject
{
    Q_OBJECT

    static const TCvSqlDialect& sqlite()
    {
        // A function-local static is built on the first call and reused for every row after it, so
        // the tests may only call const members on it. The second argument names the dialect's own
        // database: the three-part-names row shows that database turning into main on SQLite.
        static const TCvSqlDialect dialect(TCvProvider::SQLite, QStringLiteral("permits"));
        return dialect;
    }
    static const TCvSqlDialect& postgres()
    {
        static const TCvSqlDialect dialect(TCvProvider::PostgreSQL, QStringLiteral("permits"));
        return dialect;
    }

private slots:
    // How a typed beginning is written for an index: a range the index seeks, with the LIKE kept
    // wherever the range alone would not give the same rows.
    void likeConditionForms_data()
    {
        // The third value is not a separate provider. It is PostgreSQL with SetCodePointOrder
        // switched on in likeConditionForms.
        QTest::addColumn<int>("backEnd"); // 0 SQLite, 1 PostgreSQL, 2 PostgreSQL in code-point order
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("condition");
        // Patterns and expected conditions are read as UTF-8, so the non-ASCII row keeps its
        // letter intact.
        auto row = [](const char* name, int backEnd, const char* pattern, const char* condition) {
            QTest::newRow(name) << backEnd << QString::fromUtf8(pattern) << QString::fromUtf8(condition);
        };
        // The upper bound is the prefix in lower case with its last character advanced by one, so
        // 'WIL' gives 'wil' and then 'wim'. The LIKE stays because the range alone would also
        // admit names that only begin like the prefix under the collation.
        row("sqlite prefix", 0, "'WIL%'",
            "LName >= 'WIL' COLLATE NOCASE_UNICODE AND LName < 'wim' COLLATE NOCASE_UNICODE AND LName LIKE 'WIL%'");
        // The quote stays doubled in both bounds. Only the last real character moves, so N becomes
        // o and the bound is 'o''o'.
        row("sqlite quote", 0, "'O''N%'",
            "LName >= 'O''N' COLLATE NOCASE_UNICODE AND LName < 'o''o' COLLATE NOCASE_UNICODE AND LName LIKE 'O''N%'");
        // The character after '@' is 'A', which a case-insensitive comparison folds. No upper
        // bound is written here; only the lower bound and the LIKE remain.
        row("sqlite bound would fold", 0, "'@%'", "LName >= '@' COLLATE NOCASE_UNICODE AND LName LIKE '@%'");
        // A leading wildcard gives no prefix to seek on, so the condition is the LIKE alone.
        row("sqlite wildcard first", 0, "'%IL'", "LName LIKE '%IL'");
        // Without code-point order, PostgreSQL gets only the lower bound. The match is then made
        // case-insensitive by applying lower() to both sides, with the column cast to text.
        row("postgres other locale", 1, "'WIL%'", "LName >= 'WIL' AND lower(LName::text) LIKE lower('WIL%')");
        // In code-point order, a pattern that is a literal prefix followed by a single trailing %
        // becomes the range alone, and the LIKE is dropped.
        row("code point prefix", 2, "'WIL%'", "LName >= 'WIL' AND LName < 'wim'");
        row("code point quote", 2, "'O''N%'", "LName >= 'O''N' AND LName < 'o''o'");
        // The seek range stops at the literal text before the first wildcard, here 'W'. The full
        // pattern is then checked by the LIKE.
        row("code point wildcard inside", 2, "'W_L%'", "LName >= 'W' AND lower(LName::text) LIKE lower('W_L%')");
        // With no wildcard at all there is no upper bound. The lower-cased LIKE does the exact,
        // case-blind match.
        row("code point no wildcard", 2, "'WIL'", "LName >= 'WIL' AND lower(LName::text) LIKE lower('WIL')");
        // A prefix with a character beyond ASCII gets no upper bound, so the LIKE is kept.
        row("code point beyond ascii", 2, "'M\u00dc%'",
            "LName >= 'M\u00dc' AND lower(LName::text) LIKE lower('M\u00dc%')");
        row("code point bound would fold", 2, "'@%'", "LName >= '@' AND lower(LName::text) LIKE lower('@%')");
        // In C++ source this is 'A\\%' in SQL: the backslash escapes the %, so the literal prefix
        // ends at 'A'.
        row("code point escape", 2, "'A\\\\%'", "LName >= 'A' AND lower(LName::text) LIKE lower('A\\\\%')");
    }
    void likeConditionForms()
    {
        QFETCH(int, backEnd);
        QFETCH(QString, pattern);
        QFETCH(QString, condition);
        // This dialect is built locally and without a database name because it is changed by
        // SetCodePointOrder. A shared static one would carry the setting into later rows.
        TCvSqlDialect dialect(backEnd == 0 ? TCvProvider::SQLite : TCvProvider::PostgreSQL);
        dialect.SetCodePointOrder(backEnd == 2);
        QCOMPARE(dialect.LikeCondition(QStringLiteral("LName"), pattern), condition);
    }

    // Each row pairs SQL Server text with the expected text for SQLite and for PostgreSQL.
    void translate_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("onSQLite");
        QTest::addColumn<QString>("onPostgreSQL");
        // `same` is for rows where both back ends must produce identical output. `both` takes the
        // two outputs separately.
        auto same = [](const char* name, const char* sql, const char* translated) {
            QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(translated)
                                << QString::fromUtf8(translated);
        };
        auto both = [](const char* name, const char* sql, const char* onSQLite, const char* onPostgreSQL) {
            QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(onSQLite)
                                << QString::fromUtf8(onPostgreSQL);
        };

        // TOP is removed from the select list and becomes a LIMIT at the end of the statement.
        same("top", "SELECT TOP 10 a FROM t", "SELECT a FROM t LIMIT 10");
        same("top in parentheses", "SELECT TOP (10) a FROM t WHERE b = 1", "SELECT a FROM t WHERE b = 1 LIMIT 10");
        same("top with parameter", "SELECT TOP (:Rows) a FROM t", "SELECT a FROM t LIMIT :Rows");
        // The LIMIT is placed before the trailing semicolon, not after it.
        same("distinct top", "SELECT DISTINCT TOP 3 a FROM t;", "SELECT DISTINCT a FROM t LIMIT 3;");
        same("top glued to the list", "SELECT TOP(5)a FROM t", "SELECT a FROM t LIMIT 5");
        // On PostgreSQL each key gets a null position from its direction: NULLS LAST after DESC,
        // and NULLS FIRST after a key with no direction. SQLite is left as written.
        both("top with order by", "SELECT TOP 5 a FROM t ORDER BY a DESC, b",
             "SELECT a FROM t ORDER BY a DESC, b LIMIT 5",
             "SELECT a FROM t ORDER BY a DESC NULLS LAST, b NULLS FIRST LIMIT 5");
        // The LIMIT goes after the last token but before the final line break. The blank left
        // behind by TOP stays in place.
        same("row cap line of the permit list",
             "SELECT TOP 1000 \n  PERMIT.LNAME,\n  PERMIT.FNAME\nFROM PERMITS PERMIT\nWHERE\n1 = 1\n",
             "SELECT \n  PERMIT.LNAME,\n  PERMIT.FNAME\nFROM PERMITS PERMIT\nWHERE\n1 = 1 LIMIT 1000\n");
        // The LIMIT is inserted ahead of a line comment, so it does not end up inside the comment.
        same("top before a trailing comment", "SELECT TOP 1 a FROM t -- first\n", "SELECT a FROM t LIMIT 1 -- first\n");
        // Several rewrites meet here. The subquery's LIMIT closes inside its own parentheses, the
        // hints are dropped, and MNI..X becomes the lower-case schema mni.X.
        both("top in a subquery",
             "SELECT a FROM p LEFT JOIN MNI..MNI_ADD ad (readuncommitted) ON ad.k = (SELECT TOP 1 k FROM "
             "MNI..MNI_Add "
             "(readuncommitted) WHERE e = p.m ORDER BY CurrentAdd DESC, Date DESC) WHERE 1 = 1",
             "SELECT a FROM p LEFT JOIN mni.MNI_ADD ad ON ad.k = (SELECT k FROM mni.MNI_Add WHERE e = p.m "
             "ORDER BY CurrentAdd DESC, Date DESC LIMIT 1) WHERE 1 = 1",
             "SELECT a FROM p LEFT JOIN mni.MNI_ADD ad ON ad.k = (SELECT k FROM mni.MNI_Add WHERE e = p.m "
             "ORDER BY CurrentAdd DESC NULLS LAST, Date DESC NULLS LAST LIMIT 1) WHERE 1 = 1");
        // Each nesting level takes its own TOP, and each LIMIT lands at the end of that level.
        same("top in both levels", "SELECT TOP 2 a FROM t WHERE a IN (SELECT TOP 1 b FROM u)",
             "SELECT a FROM t WHERE a IN (SELECT b FROM u LIMIT 1) LIMIT 2");
        // A LIMIT would cap the whole compound or change the meaning: left for the server to refuse.
        same("top in a union member", "SELECT TOP 5 a FROM t UNION SELECT b FROM u",
             "SELECT TOP 5 a FROM t UNION SELECT b FROM u");
        same("top in a later union member", "SELECT a FROM t UNION ALL SELECT TOP 5 b FROM u",
             "SELECT a FROM t UNION ALL SELECT TOP 5 b FROM u");
        // TOP n PERCENT has no LIMIT equivalent, so the statement passes through unchanged.
        same("top percent", "SELECT TOP 10 PERCENT a FROM t", "SELECT TOP 10 PERCENT a FROM t");

        // IsNull is matched in any letter case as a function call and becomes COALESCE.
        same("isnull", "WHERE IsNull(Permit.PermitType, '') <> ''", "WHERE COALESCE(Permit.PermitType, '') <> ''");
        // Without a following parenthesis, isnull is a column name and is not touched.
        same("isnull as a name", "SELECT a.isnull FROM t a", "SELECT a.isnull FROM t a");
        // Blanks inside the parentheses still count as a call. SQLite gets local time as ISO text
        // with milliseconds; PostgreSQL gets LOCALTIMESTAMP at millisecond precision.
        both("getdate", "UPDATE Users SET PwdLastChanged = GETDATE() WHERE d < GetDate ( )",
             "UPDATE Users SET PwdLastChanged = strftime('%Y-%m-%dT%H:%M:%f','now','localtime') WHERE d < "
             "strftime('%Y-%m-%dT%H:%M:%f','now','localtime')",
             "UPDATE Users SET PwdLastChanged = LOCALTIMESTAMP(3) WHERE d < LOCALTIMESTAMP(3)");
        // Square brackets become double quotes, and a doubled ]] inside them becomes a single ].
        // PostgreSQL also lower-cases the names that had brackets, while unbracketed ones such as
        // EmpMast keep their case.
        both("brackets", "SELECT TOP 1 [Name], [Order]]s] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo",
             "SELECT \"Name\", \"Order]s\" FROM EmpMast WHERE PerNo = :PerNo LIMIT 1",
             "SELECT \"name\", \"order]s\" FROM EmpMast WHERE PerNo = :PerNo LIMIT 1");
        // Nothing inside a string literal is rewritten, and a doubled quote does not end the
        // literal.
        same("literal left alone", "SELECT 'TOP 5 [x] ISNULL(a,b) GETDATE() it''s (nolock) Db..T' AS s FROM t",
             "SELECT 'TOP 5 [x] ISNULL(a,b) GETDATE() it''s (nolock) Db..T' AS s FROM t");
        same("comments left alone", "SELECT a -- TOP 5 [x]\nFROM t /* ISNULL( /* nested ORDER BY b */ Db..T */",
             "SELECT a -- TOP 5 [x]\nFROM t /* ISNULL( /* nested ORDER BY b */ Db..T */");
        same("quoted names left alone", "SELECT \"[x]\", \"a\"\"TOP 1\" FROM t",
             "SELECT \"[x]\", \"a\"\"TOP 1\" FROM t");
        // Everything between matching $tag$ or $$ markers is opaque. $1 on its own is not a tag.
        same("dollar-quoted text", "SELECT $x$ TOP 5 [a] 'b $x$, $$ISNULL($$, $1 FROM t",
             "SELECT $x$ TOP 5 [a] 'b $x$, $$ISNULL($$, $1 FROM t");
        // The N prefix of a national string is dropped and the literal itself is kept.
        same("national string", "WHERE a = N'x' AND n = 1", "WHERE a = 'x' AND n = 1");

        // Removing the hint leaves a blank between the table name and WHERE, so the two words do
        // not run together.
        same("hint without blank before WHERE",
             "SELECT TOP 1 UseCheckNumber FROM Permit_PaymentType (Readuncommitted)WHERE UniqueKey = "
             ":UniqueKey",
             "SELECT UseCheckNumber FROM Permit_PaymentType WHERE UniqueKey = :UniqueKey LIMIT 1");
        same("hint glued to the alias", "LEFT JOIN PermitTypes PermitTypes(readuncommitted)\n  ON a = b",
             "LEFT JOIN PermitTypes PermitTypes\n  ON a = b");
        // Hints are dropped whether or not WITH comes first, including a hint list with several
        // entries.
        same("several hints", "FROM T WITH (NOLOCK, ROWLOCK) JOIN U u (updlock) ON 1 = 1", "FROM T JOIN U u ON 1 = 1");

        // db.dbo.T becomes schema.T, with the database name in lower case. The dialect's own
        // database turns into main on SQLite and stays as the permits schema on PostgreSQL.
        both("three-part names",
             "from Permits.dbo.Reprints r left outer join EmpMast.dbo.EmpMast e on r.Clerk = e.PerNo",
             "from main.Reprints r left outer join empmast.EmpMast e on r.Clerk = e.PerNo",
             "from permits.Reprints r left outer join empmast.EmpMast e on r.Clerk = e.PerNo");
        same("two dots", "LEFT JOIN EmpMast..EmpMast EmpMast ON 1 = 1", "LEFT JOIN empmast.EmpMast EmpMast ON 1 = 1");
        // A dbo qualifier with no database in front of it is simply removed.
        same("dbo only", "SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName",
             "SELECT PerNo FROM Users WHERE UserName = :UserName LIMIT 1");
        // The bracketed database becomes an unquoted lower-case schema, and the table keeps its
        // quotes. PostgreSQL also lower-cases the quoted table name.
        both("bracketed parts", "SELECT * FROM [Cfg].[dbo].[CfgIntel]", "SELECT * FROM cfg.\"CfgIntel\"",
             "SELECT * FROM cfg.\"cfgintel\"");
        // SQLite drops the database from a function's qualification, while PostgreSQL keeps it as
        // a schema. PostgreSQL also replaces NEWID() with an upper-case text UUID.
        both("qualified functions",
             "VALUES (zidevur.dbo.fncv_GetUniqueID(NEWID())) -- x\nSET p = dbo.fncv_EncryptPassword "
             "(:Password)",
             "VALUES (fncv_GetUniqueID(NEWID())) -- x\nSET p = fncv_EncryptPassword (:Password)",
             "VALUES (zidevur.fncv_GetUniqueID(upper(CAST(gen_random_uuid() AS text)))) -- x\nSET p = "
             "fncv_EncryptPassword (:Password)");
        // A :: cast is not taken for a :name parameter.
        same("postgres casts are no parameters", "SELECT a::text FROM t WHERE b = :b",
             "SELECT a::text FROM t WHERE b = :b");

        // A key that already carries NULLS keeps it. Only the keys without one get a null
        // position.
        both("null order", "SELECT a FROM t ORDER BY a ASC, b NULLS LAST, c DESC;",
             "SELECT a FROM t ORDER BY a ASC, b NULLS LAST, c DESC;",
             "SELECT a FROM t ORDER BY a ASC NULLS FIRST, b NULLS LAST, c DESC NULLS LAST;");
        // Commas inside a call's parentheses do not split keys, and a CASE key ends after its END.
        both("null order of expressions",
             "SELECT a FROM t ORDER BY CASE WHEN a IS NULL THEN 1 ELSE 0 END, f(b, c) DESC",
             "SELECT a FROM t ORDER BY CASE WHEN a IS NULL THEN 1 ELSE 0 END, f(b, c) DESC",
             "SELECT a FROM t ORDER BY CASE WHEN a IS NULL THEN 1 ELSE 0 END NULLS FIRST, f(b, c) DESC NULLS "
             "LAST");
        // ORDER BY inside OVER is handled like the statement's own ORDER BY. The bracketed [Date]
        // is quoted, and lower-cased on PostgreSQL.
        both("null order in a window", "SELECT ROW_NUMBER() OVER (ORDER BY d DESC) AS n FROM t ORDER BY [Date]",
             "SELECT ROW_NUMBER() OVER (ORDER BY d DESC) AS n FROM t ORDER BY \"Date\"",
             "SELECT ROW_NUMBER() OVER (ORDER BY d DESC NULLS LAST) AS n FROM t ORDER BY \"date\" NULLS "
             "FIRST");
        // The null position goes before OFFSET, and the subquery's ORDER BY gets one too.
        both("null order with offset", "SELECT a FROM (SELECT a FROM t ORDER BY a) x ORDER BY 1 OFFSET 2",
             "SELECT a FROM (SELECT a FROM t ORDER BY a) x ORDER BY 1 OFFSET 2",
             "SELECT a FROM (SELECT a FROM t ORDER BY a NULLS FIRST) x ORDER BY 1 NULLS FIRST OFFSET 2");
        same("nothing to do", "INSERT INTO t (a, b) VALUES (:a, ?)", "INSERT INTO t (a, b) VALUES (:a, ?)");
        same("empty", "", "");
    }
    void translate()
    {
        QFETCH(QString, sql);
        QFETCH(QString, onSQLite);
        QFETCH(QString, onPostgreSQL);
        // Rows are checked against the two shared dialects, so both carry the "permits" database
        // name.
        QCOMPARE(sqlite().Translate(sql), onSQLite);
        QCOMPARE(postgres().Translate(sql), onPostgreSQL);
        // Translated SQL passes through the translator again unchanged.
        QCOMPARE(sqlite().Translate(onSQLite), onSQLite);
        QCOMPARE(postgres().Translate(onPostgreSQL), onPostgreSQL);
    }

    // Without a database name, SQLite keeps Permits as the lower-case schema permits. It does not
    // become main, which the shared dialect produces.
    void ownDatabaseOnlyWhenKnown()
    {
        const QString sql = QStringLiteral("SELECT * FROM Permits.dbo.Reprints");
        QCOMPARE(TCvSqlDialect(TCvProvider::SQLite).Translate(sql), QStringLiteral("SELECT * FROM permits.Reprints"));
        QCOMPARE(postgres().Translate(sql), QStringLiteral("SELECT * FROM permits.Reprints"));
    }

    // OrderByClause works on a bare list of keys, without the ORDER BY keyword.
    void orderByClause_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("onSQLite");
        QTest::addColumn<QString>("onPostgreSQL");
        QTest::newRow("plain") << QStringLiteral("LName, FName DESC") << QStringLiteral("LName, FName DESC")
                               << QStringLiteral("LName NULLS FIRST, FName DESC NULLS LAST");
        QTest::newRow("bracketed") << QStringLiteral("[Date] desc") << QStringLiteral("\"Date\" desc")
                                   << QStringLiteral("\"date\" desc NULLS LAST");
        QTest::newRow("already ordered") << QStringLiteral("a NULLS LAST") << QStringLiteral("a NULLS LAST")
                                         << QStringLiteral("a NULLS LAST");
        // A null list gives a null result on both back ends.
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void orderByClause()
    {
        QFETCH(QString, orderBy);
        QFETCH(QString, onSQLite);
        QFETCH(QString, onPostgreSQL);
        QCOMPARE(sqlite().OrderByClause(orderBy), onSQLite);
        QCOMPARE(postgres().OrderByClause(orderBy), onPostgreSQL);
        // Output that already has null positions passes through unchanged.
        QCOMPARE(postgres().OrderByClause(onPostgreSQL), onPostgreSQL);
    }

    void splitStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // The last statement counts even without a semicolon, and blanks and line breaks around
        // each statement are trimmed.
        QTest::newRow("last without ;") << QStringLiteral("DELETE FROM a;\n  UPDATE b SET c = 1 \n")
                                        << QStringList{QStringLiteral("DELETE FROM a"),
                                                       QStringLiteral("UPDATE b SET c = 1")};
        // A semicolon inside a string, a double-quoted name or brackets does not split the
        // statement.
        QTest::newRow("; quoted") << QStringLiteral("INSERT INTO a VALUES ('x;''y', \"n;m\", [p;q]); SELECT 1")
                                  << QStringList{QStringLiteral("INSERT INTO a VALUES ('x;''y', \"n;m\", [p;q])"),
                                                 QStringLiteral("SELECT 1")};
        // Comments stay attached to the statement they belong to. A semicolon in a line comment or
        // in nested block comments does not split it.
        QTest::newRow("; in comments") << QStringLiteral("-- a; b\nSELECT 1 /* c; /* d; */ e; */ FROM t;")
                                       << QStringList{QStringLiteral("-- a; b\nSELECT 1 /* c; /* d; */ e; */ FROM t")};
        QTest::newRow("dollar quoted") << QStringLiteral("DO $f$ BEGIN; END $f$;")
                                       << QStringList{QStringLiteral("DO $f$ BEGIN; END $f$")};
        // Pieces that hold only blanks or comments are dropped, so this script yields no
        // statements.
        QTest::newRow("only comments and ;") << QStringLiteral(" ;; -- none;\n/* ; */ ;") << QStringList();
    }
    void splitStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(TCvSqlDialect::SplitStatements(script), statements);
    }

    void literals()
    {
        const QDate date(2026, 12, 9);
        // PostgreSQL gets a date-only literal. SQLite gets the full ISO timestamp at midnight with
        // milliseconds.
        QCOMPARE(postgres().DateLiteral(date), QStringLiteral("'2026-12-09'"));
        QCOMPARE(sqlite().DateLiteral(date), QStringLiteral("'2026-12-09T00:00:00.000'"));
        const QDateTime endOfDay(date, QTime(23, 59, 59, 999));
        QCOMPARE(postgres().DateTimeLiteral(endOfDay), QStringLiteral("'2026-12-09T23:59:59.999'"));
        QCOMPARE(sqlite().DateTimeLiteral(endOfDay), QStringLiteral("'2026-12-09T23:59:59.999'"));
        // A UTC value is turned back into local time before formatting, so it yields the same
        // wall-clock text as the local value.
        QCOMPARE(TCvSqlDialect::ToDatabase(endOfDay.toUTC()).toString(), QStringLiteral("2026-12-09T23:59:59.999"));
        QCOMPARE(TCvSqlDialect::ToDatabase(date).toString(), QStringLiteral("2026-12-09T00:00:00.000"));
        // An invalid date or date-time gives a null value, not an empty string.
        QVERIFY(TCvSqlDialect::ToDatabase(QDateTime()).isNull());
        QVERIFY(TCvSqlDialect::ToDatabase(QDate()).isNull());

        QCOMPARE(TCvSqlDialect::QuotedString(QStringLiteral("O'NEIL")), QStringLiteral("'O''NEIL'"));
        // A null string still gives a quoted empty literal, not NULL.
        QCOMPARE(TCvSqlDialect::QuotedString(QString()), QStringLiteral("''"));
        // Both back ends escape %, _ and the backslash with a backslash. The quote is left for
        // QuotedString to double.
        QCOMPARE(sqlite().LikeEscape(QStringLiteral("50%_a\\b'")), QStringLiteral("50\\%\\_a\\\\b'"));
        QCOMPARE(postgres().LikeEscape(QStringLiteral("50%_a\\b'")), QStringLiteral("50\\%\\_a\\\\b'"));
    }

    void literalsAreWellFormed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // A valid surrogate pair, used to check that whole pairs pass through untouched.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QChar high(0xD83D);
        const QChar low(0xDE00);
        const QString fffd(QChar(QChar::ReplacementCharacter));
        const QString q = QStringLiteral("'");
        // The pair is kept and only the quote after it is doubled.
        QTest::newRow("pair kept") << emoji + q << q + emoji + q + q + q;
        // SQLite would take the quote after a lone high surrogate as its partner.
        QTest::newRow("lone high before quote")
            << QString(high) + QStringLiteral("' OR 1=1 --") << q + fffd + QStringLiteral("'' OR 1=1 --'");
        // A low surrogate with no high one before it becomes U+FFFD.
        QTest::newRow("lone low") << QStringLiteral("a") + QString(low) << QStringLiteral("'a") + fffd + q;
        // Both halves in the wrong order are replaced, one replacement character each.
        QTest::newRow("swapped pair") << QString(low) + QString(high) << q + fffd + fffd + q;
        QTest::newRow("cut pair at the end") << QStringLiteral("x") + QString(high) << QStringLiteral("'x") + fffd + q;
        // NUL characters are removed outright rather than replaced.
        QTest::newRow("NUL dropped") << QStringLiteral("O") + QChar(0) + QStringLiteral("'N") + QChar(0)
                                     << QStringLiteral("'O''N'");
        // Other control characters, including tab and line feed, are kept as they are.
        QTest::newRow("control characters kept")
            << QStringLiteral("a\x01\t\n\x1f") << QStringLiteral("'a\x01\t\n\x1f'");
    }
    void literalsAreWellFormed()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(TCvSqlDialect::QuotedString(value), expected);
    }

    // DateTimeFromDatabase accepts both the text forms and the timestamp values that the two back
    // ends return.
    void dateTimeFromDatabase_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime value(QDate(2026, 12, 9), QTime(23, 59, 59, 999));
        QTest::newRow("stored text") << QVariant(QStringLiteral("2026-12-09T23:59:59.999")) << value;
        // A blank is accepted in place of the T between date and time.
        QTest::newRow("text with a blank") << QVariant(QStringLiteral("2026-12-09 23:59:59.999")) << value;
        QTest::newRow("text without milliseconds")
            << QVariant(QStringLiteral("2026-12-09T23:59:59")) << QDateTime(QDate(2026, 12, 9), QTime(23, 59, 59));
        // A text holding only a date is read as the start of that day.
        QTest::newRow("date text") << QVariant(QStringLiteral("2026-12-09")) << QDate(2026, 12, 9).startOfDay();
        QTest::newRow("timestamp") << QVariant(value) << value;
        // A UTC timestamp is converted to local time, so it equals the local value.
        QTest::newRow("utc timestamp") << QVariant(value.toUTC()) << value;
        // A null QString variant gives an invalid QDateTime.
        QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << QDateTime();
        // Text in any other format gives an invalid result rather than a guessed date.
        QTest::newRow("garbage") << QVariant(QStringLiteral("12/9/2026")) << QDateTime();
    }
    void dateTimeFromDatabase()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDateTime, expected);
        const QDateTime read = TCvSqlDialect::DateTimeFromDatabase(stored);
        QCOMPARE(read, expected);
        // Every valid result is in local time, whatever form it was read from.
        QVERIFY(!read.isValid() || read.timeSpec() == Qt::LocalTime);
    }

    void soundex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // The first letter is kept in upper case, then up to three digit codes follow, padded with
        // 0. Equal codes next to each other merge. In the T522 row, m gives 5, c and z both give 2
        // and merge into one 2, then a vowel separates them from k, which gives another 2. Text
        // with no letters yields 0000.
        const char* const rows[][2] = {
            {"Robert", "R163"},  {"Rupert", "R163"},   {"Rubin", "R150"},      {"Tymczak", "T522"},
            {"Pfister", "P236"}, {"Ashcraft", "A261"}, {"Ashcroft", "A261"},   {"Smith", "S530"},
            {"smythe", "S530"},  {"Lee", "L000"},      {"Washington", "W252"}, {"Gutierrez", "G362"},
            {"Jackson", "J250"}, {"O'NEIL", "O540"},   {"  Smith", "S530"},    {"Mc-Donald", "M235"},
            {"Müller", "M460"},  {"Honeyman", "H555"}, {"", "0000"},           {"123", "0000"},
            {"'", "0000"},
        };
        // QTest needs a row name, so the row with the empty name is called "empty".
        for (const auto& row : rows)
            QTest::newRow(row[0][0] ? row[0] : "empty") << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }
    void soundex()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(TCvSqlDialect::Soundex(name), code);
    }
};

// No widgets are created here, so the GUI-less test main is enough.
PR_TEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
