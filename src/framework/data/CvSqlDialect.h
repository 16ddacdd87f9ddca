#pragma once

#include "CvConnectionString.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// The few places where SQLite and PostgreSQL differ. Statements are written once in SQL that both
// accept; what cannot be is rendered here, never through scattered ifs.
class TCvSqlDialect
{
public:
    // mainDatabase names the suite database of the connection itself (lower case); SQLite reaches
    // it as "main", the other suite databases as attached files named after them.
    explicit TCvSqlDialect(TCvProvider provider, const QString& mainDatabase = QString())
        : m_provider(provider), m_mainDatabase(mainDatabase.toLower())
    {
    }
    static TCvSqlDialect For(const QSqlDatabase& db);

    TCvProvider Provider() const { return m_provider; }
    bool IsPostgreSQL() const { return m_provider == TCvProvider::PostgreSQL; }
    // PostgreSQL: the database sorts text by code point and folds ASCII letters to ASCII (its
    // collation and character type are C, POSIX or C.UTF-8), so citext's order is that of the
    // folded code points. The connection learns it when it opens.
    bool CodePointOrder() const { return m_codePointOrder; }
    void SetCodePointOrder(bool codePointOrder) { m_codePointOrder = codePointOrder; }

    // Expands the column-type tokens of schema sources: %KEY% (the case-sensitive UniqueKey),
    // %TEXT% (text compared without regard to case, also beyond ASCII: citext on PostgreSQL, the
    // collation NOCASE_UNICODE on SQLite), %BIT%, %INT%, %BIGINT%, %FLOAT%, %MONEY%, %DATETIME%,
    // %BLOB%, %LOB% (a blob that moves in chunks: the bytes on SQLite, the oid of a large object on
    // PostgreSQL).
    QString ExpandTypes(const QString& ddl) const;

    // Renders the SQL Server constructs the program's statements use: TOP n becomes LIMIT n at the
    // end of its SELECT (top level and subqueries; a TOP inside a UNION member, TOP ... PERCENT and
    // WITH TIES are left alone and fail on the server), ISNULL( becomes COALESCE(, GETDATE() the
    // local now in the stored date-time form, NEWID() a new GUID text, [x] a quoted name (lower case
    // on PostgreSQL, where unquoted names fold to lower case), Db.dbo.T and Db..T become db.T (the
    // connection's own database is "main" on SQLite), dbo.T becomes T, table hints are dropped, and
    // on PostgreSQL every ORDER BY item sorts NULL first ascending and last descending as on SQL
    // Server. Text in string literals and comments is never touched; translating twice changes
    // nothing more.
    QString Translate(const QString& sql) const;
    // One ORDER BY list (without the keywords) rendered with the same NULL order.
    QString OrderByClause(const QString& orderBy) const;
    // The statements of a script, split at each ";" outside quoted texts, quoted names and
    // comments, each without its ";" and trimmed; what holds only space and comments is dropped.
    static QStringList SplitStatements(const QString& sql);

    // Literals for conditions written as text. A date is midnight of that day: on SQLite, where
    // date-times are stored as ISO text, the literal is the full stored form so that "=" and "<="
    // agree with PostgreSQL.
    QString DateLiteral(const QDate& date) const;
    QString DateTimeLiteral(const QDateTime& dateTime) const;
    // The stored form of a date-time: the local wall-clock time as "yyyy-MM-ddTHH:mm:ss.zzz". SQLite
    // keeps exactly this text, PostgreSQL a timestamp(3) read from it.
    static QString CanonicalDateTime(const QDateTime& dateTime);
    // Values to bind for date-time columns: the stored form as text (null when invalid), which
    // compares correctly on both back ends whatever the QDateTime's time zone. A bare QDate would be
    // bound by Qt as "yyyy-MM-dd" and miss midnight on SQLite, hence its own overload.
    static QVariant ToDatabase(const QDateTime& dateTime);
    static QVariant ToDatabase(const QDate& date);
    // Reads a date-time column: a QDateTime (PostgreSQL) or the stored text (SQLite); invalid for
    // NULL or anything unreadable.
    static QDateTime DateTimeFromDatabase(const QVariant& value);

    // A value for "LIKE pattern" matched literally: the wildcards % and _ and the escape character
    // itself escaped. The pattern must be followed by LikeEscapeClause().
    QString LikeEscape(const QString& value) const;
    QString LikeEscapeClause() const;
    // A pattern for "LIKE pattern" without an ESCAPE clause, as search conditions write it: % and _
    // stay wildcards, and every other character stands for itself on both back ends (PostgreSQL's
    // default escape character, the backslash, is doubled).
    QString SearchPattern(const QString& pattern) const;
    // "field LIKE pattern" for a case-insensitive text column and a SearchPattern literal, written
    // so that an index on the column can serve a pattern with a fixed beginning; the rows are those
    // of the LIKE. On SQLite that beginning is also written as a range in the text collation (from
    // it to the folded beginning with its last letter raised), which SQLite seeks where it cannot
    // seek its LIKE. On PostgreSQL the LIKE is written over the folded text,
    // lower(field::text) LIKE lower(pattern): the rows citext's LIKE gives (it folds both sides the
    // same way), and an index on the folded text can serve it; the beginning is also written as a
    // lower bound on the column, so the list's ordered index can start there. Where the database
    // has CodePointOrder and the pattern is an ASCII beginning followed by % alone, the condition
    // is that range on the column alone (the same rows: in code-point order, the folded texts
    // that begin with the folded beginning are exactly those from it up to the bound), which the
    // planner estimates well enough to walk the list's ordered index instead of sorting.
    QString LikeCondition(const QString& field, const QString& quotedPattern) const;
    // The SQLite collation of case-insensitive text columns (%TEXT%).
    static QString SQLiteTextCollation();
    // An expression over case-insensitive text columns (such as TRIM(COALESCE(LNAME, ''))), to be
    // compared as the columns themselves compare: the result of a function keeps no collation on
    // SQLite and is plain text on PostgreSQL, so it is given the text columns' collation or type.
    QString CaseInsensitiveText(const QString& expression) const;
    // The text as the text columns compare it: each character in its simple lower case. Texts
    // that compare equal have the same folded text.
    static QString FoldedText(const QString& text);
    // A SQL string literal: the value in single quotes with inner single quotes doubled, made of
    // SqlText(value). Every literal the program writes into SQL text comes from here.
    static QString QuotedString(const QString& value);
    // The value as a literal can carry it: valid UTF-16, where an unpaired surrogate (which SQLite
    // would pair with the quote after it) becomes U+FFFD, and without NUL characters (which end
    // the statement on both back ends), so a search finds what the rest of the value matches.
    static QString SqlText(const QString& value);

    // Prepares a fresh connection for translated SQL: registers SOUNDEX (and on SQLite NEWID, the
    // collation NOCASE_UNICODE and a LIKE that ignores case beyond ASCII), and
    // on PostgreSQL finds setup's public.soundex(text) and sets the session's time
    // zone to the workstation's, so that GETDATE() and bound date-times mean local time as the
    // stored values do. Raises EDatabaseError when a function cannot be provided.
    void RegisterFunctions(QSqlDatabase& db) const;
    // Setup's part on PostgreSQL: creates public.soundex(text) when it is missing or older; a
    // clerk's login may create nothing.
    static void CreateServerFunctions(QSqlDatabase& db);

    // SQL Server's SOUNDEX: the first letter, then the digits of the following consonant groups
    // (letters with the same digit side by side count once, also across H and W; vowels and Y
    // separate them), padded with zeros or cut to four characters. Only the letters A to Z count;
    // other characters are skipped. A string without such a letter gives "0000", as SQL Server
    // does for SOUNDEX of a number.
    static QString Soundex(const QString& value);

private:
    TCvProvider m_provider;
    QString m_mainDatabase;
    bool m_codePointOrder = false;
};
