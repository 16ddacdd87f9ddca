/*
 * Rewrites the suite's SQL for PostgreSQL or SQLite and supplies each dialect's column types,
 * literals, LIKE conditions and database-side functions. tokenize cuts text into tokens so that
 * strings, quoted names and comments stay whole. Translator records rewrites on those tokens
 * (qualified and bracketed names, ISNULL, GETDATE, NEWID, table hints, NULL ordering, TOP to
 * LIMIT) and joins them at the end. On SQLite, RegisterFunctions puts soundex, newid, a
 * case-folding collation and like on each connection. On PostgreSQL, CreateServerFunctions
 * installs public.soundex under a lock, and RegisterFunctions only checks it and sets the
 * session's time zone. Soundex and case folding are written for both sides so that both databases
 * and the program give the same results.
 */
#include "CvSqlDialect.h"

#include "CvExceptions.h"
#include "CvServerFunctions.h"
#include "CvSqlConnector.h"

#include <QFileInfo>
#include <QList>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <array>
#include <climits>
#include <sqlite3.h>
#include <string>
#include <vector>

// The collation of %TEXT% columns on SQLite, registered on every connection.
#define PR_UNICODE_NOCASE "NOCASE_UNICODE"

namespace {

// ---- Tokens -----------------------------------------------------------------------------------

enum class TokenKind
{
    Space,
    Comment,
    String,
    QuotedName,
    // "[name]". An unclosed bracket still makes one token, which runs to the end of the text.
    BracketName,
    Word,
    Number,
    // A colon followed by a word, as :name. A double colon is a two-character Symbol instead.
    Parameter,
    Symbol
};

// text is a view into the string given to tokenize, so a token must not outlive that string.
struct Token
{
    TokenKind kind;
    QStringView text;
    // What the token becomes; text itself unless replaced. The suffix follows either.
    QString replacement;
    // Kept apart from the replacement's emptiness: replaced with empty text removes the token,
    // while an unreplaced token keeps its own text.
    bool replaced = false;
    // Text such as " NULLS FIRST" or " LIMIT 10". It is kept even when the token itself is
    // removed.
    QString suffix;
};

bool isWordStart(QChar c)
{
    // @ and # start words, so @var and #temp stay single Word tokens rather than symbols.
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#';
}

bool isWordChar(QChar c)
{
    // $ may continue a word but not start one, so a leading $ is left for the dollar-quote check.
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// Quoted texts and comments are single tokens, so nothing inside them is ever rewritten.
QList<Token> tokenize(QStringView sql)
{
    // A guess of one token per four characters; the list grows past it when needed.
    QList<Token> tokens;
    tokens.reserve(sql.size() / 4 + 1);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        const QChar c = sql[i];
        // A null QChar past the end, which matches none of the two-character openers.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        TokenKind kind = TokenKind::Symbol;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            kind = TokenKind::Space;
        } else if (c == u'-' && next == u'-') {
            // The comment stops before the newline, which then starts the next Space token.
            while (i < n && sql[i] != u'\n')
                ++i;
            kind = TokenKind::Comment;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest on SQL Server and PostgreSQL.
            int depth = 0;
            while (i < n) {
                if (sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == u'*' && i + 1 < n && sql[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            kind = TokenKind::Comment;
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            // A doubled closing character stays inside the token: 'it''s' is one String and [a]]b]
            // one BracketName. An unterminated quote takes the rest of the text.
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == u'\'' ? TokenKind::String : c == u'"' ? TokenKind::QuotedName : TokenKind::BracketName;
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            kind = TokenKind::Word;
        } else if (c.isDigit()) {
            // Digits and dots only. An exponent is taken only when e is followed by a digit or a
            // sign, as in 1e5 or 2E-3, so "1e" at the end is Number 1 followed by Word e.
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i + 1 < n && (sql[i] == u'e' || sql[i] == u'E') &&
                (sql[i + 1].isDigit() || sql[i + 1] == u'+' || sql[i + 1] == u'-')) {
                i += 2;
                while (i < n && sql[i].isDigit())
                    ++i;
            }
            kind = TokenKind::Number;
        } else if (c == u'$' && (next == u'$' || next.isLetter() || next == u'_')) {
            // PostgreSQL's dollar quoting, $tag$...$tag$; a lone "$" stays a symbol.
            qsizetype tagEnd = i + 1;
            // $$ or $tag$ opens a quote that the same tag closes. The tag includes both dollars,
            // and indexOf searches after it; with no closing tag the string runs to the end.
            while (tagEnd < n && (sql[tagEnd].isLetterOrNumber() || sql[tagEnd] == u'_'))
                ++tagEnd;
            if (tagEnd < n && sql[tagEnd] == u'$') {
                const QStringView tag = sql.mid(i, tagEnd - i + 1);
                const qsizetype close = sql.indexOf(tag, tagEnd + 1);
                i = close < 0 ? n : close + tag.size();
                kind = TokenKind::String;
            } else {
                // Not a complete tag: "$abc" gives a one-character Symbol, and abc becomes a Word
                // on the next turn.
                ++i;
            }
        } else if (c == u':' && next == u':') {
            i += 2; // a PostgreSQL cast, not a parameter
        } else if (c == u':' && isWordStart(next)) {
            ++i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            kind = TokenKind::Parameter;
        } else {
            ++i;
        }
        // Each token starts where the last ended and every turn moves forward, so joining all
        // texts gives back the input unchanged.
        tokens.append(Token{kind, sql.mid(start, i - start), QString(), false, QString()});
    }
    return tokens;
}

// Any Unicode letter or digit counts here, unlike TCvSqlConnector::IsPlainIdentifier's ASCII
// pattern, so "é_1" passes.
bool isPlainIdentifier(QStringView name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    return true;
}

// ---- Translation ------------------------------------------------------------------------------

// One pass over the tokens of one text; the rewrites are recorded on the tokens and joined at the
// end, so positions never shift while the passes look around.
class Translator
{
public:
    // m_significant lists the raw indices of all tokens other than spaces and comments. The passes
    // look at neighbours by significant index k, while rewrites land on raw tokens.
    Translator(const QString& sql, bool postgres, const QString& mainDatabase)
        : m_sql(sql), m_tokens(tokenize(sql)), m_postgres(postgres), m_mainDatabase(mainDatabase)
    {
        m_significant.reserve(m_tokens.size());
        for (qsizetype i = 0; i < m_tokens.size(); ++i)
            if (m_tokens[i].kind != TokenKind::Space && m_tokens[i].kind != TokenKind::Comment)
                m_significant.append(i);
    }

    QString Statement()
    {
        rewriteNamesAndFunctions();
        // NULL ordering is added only for PostgreSQL, where an ascending sort otherwise puts NULLs
        // last.
        if (m_postgres)
            for (qsizetype k = 0; k + 1 < count(); ++k)
                if (isWord(k, "ORDER") && isWord(k + 1, "BY"))
                    addNullOrder(k + 2);
        // After the NULL order, so that LIMIT follows it on the last token.
        for (qsizetype k = 0; k < count(); ++k)
            if (isWord(k, "SELECT"))
                topToLimit(k);
        return result();
    }

    // For a bare list with no ORDER BY or SELECT, so its first item is token 0 and no TOP is
    // looked for.
    QString OrderByList()
    {
        rewriteNamesAndFunctions();
        if (m_postgres)
            addNullOrder(0);
        return result();
    }

private:
    // A reference: the Translator, and its token views, must not outlive the string given to the
    // constructor.
    const QString& m_sql;
    QList<Token> m_tokens;
    QList<qsizetype> m_significant;
    bool m_postgres;
    QString m_mainDatabase;
    // Lets result return the source text as it is when no pass rewrote anything.
    bool m_changed = false;

    qsizetype count() const { return m_significant.size(); }
    Token& at(qsizetype k) { return m_tokens[m_significant[k]]; }
    const Token& at(qsizetype k) const { return m_tokens[m_significant[k]]; }
    // Lookups past either end, such as k - 1 at the start, are false rather than errors, so every
    // isWord or isSymbol check may look beyond the list.
    bool valid(qsizetype k) const { return k >= 0 && k < count(); }

    bool isWord(qsizetype k, const char* word) const
    {
        return valid(k) && at(k).kind == TokenKind::Word &&
               at(k).text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(qsizetype k, char16_t symbol) const
    {
        // Symbol tokens are one character except "::", which never equals a single symbol.
        return valid(k) && at(k).kind == TokenKind::Symbol && at(k).text.size() == 1 && at(k).text[0] == symbol;
    }
    bool isName(qsizetype k) const
    {
        return valid(k) && (at(k).kind == TokenKind::Word || at(k).kind == TokenKind::BracketName ||
                            at(k).kind == TokenKind::QuotedName);
    }
    // The identifier a name token stands for, without its quotes.
    QString nameText(qsizetype k) const
    {
        // The outer quotes are stripped and doubling is undone: [a]]b] gives a]b, and "x""y" gives
        // x"y.
        const Token& t = at(k);
        if (t.kind == TokenKind::Word)
            return t.text.toString();
        const QChar close = t.kind == TokenKind::BracketName ? QChar(u']') : QChar(u'"');
        QString inner = t.text.mid(1, t.text.size() - 2).toString();
        return inner.replace(QString(2, close), QString(close));
    }

    void replace(qsizetype k, const QString& text) { replaceRaw(m_significant[k], text); }
    // A later replacement of the same raw token overwrites an earlier one; the suffix is left
    // untouched.
    void replaceRaw(qsizetype raw, const QString& text)
    {
        m_tokens[raw].replacement = text;
        m_tokens[raw].replaced = true;
        m_changed = true;
    }
    void appendTo(qsizetype k, const QString& text)
    {
        at(k).suffix += text;
        m_changed = true;
    }
    // Drops the raw tokens from..to, keeping the words on either side apart.
    void removeRaw(qsizetype from, qsizetype to)
    {
        for (qsizetype i = from; i <= to; ++i)
            replaceRaw(i, QString());
        // With no blank on either side, the first removed token becomes one space. "FROM
        // T(NOLOCK)WHERE" gives "FROM T WHERE" rather than "FROM TWHERE".
        const bool spaceBefore = from == 0 || m_tokens[from - 1].kind == TokenKind::Space;
        const bool spaceAfter = to + 1 >= m_tokens.size() || m_tokens[to + 1].kind == TokenKind::Space;
        if (!spaceBefore && !spaceAfter)
            m_tokens[from].replacement = QStringLiteral(" ");
    }
    // The raw index where a removal starting at significant token k begins: the blanks before it
    // go with it.
    qsizetype withSpaceBefore(qsizetype k) const
    {
        // tokenize merges a run of blanks into one Space token, so at most one raw token is taken.
        const qsizetype raw = m_significant[k];
        return raw > 0 && m_tokens[raw - 1].kind == TokenKind::Space ? raw - 1 : raw;
    }

    QString result() const
    {
        if (!m_changed)
            return m_sql;
        QString out;
        out.reserve(m_sql.size() + 64);
        // A replaced token adds its replacement (empty when removed), any other its own text; the
        // suffix follows either.
        for (const Token& t : m_tokens) {
            if (t.replaced)
                out += t.replacement;
            else
                out += t.text;
            out += t.suffix;
        }
        return out;
    }

    void rewriteNamesAndFunctions()
    {
        for (qsizetype k = 0; k < count(); ++k) {
            // Tokens already blanked or replaced by a qualified-name rewrite are skipped, so each
            // name part is handled once.
            if (at(k).replaced)
                continue;
            // Only a name not preceded by a dot starts a qualified name. In a.b.c only a is tried,
            // and b and c reach the switch as single names.
            if (isName(k) && !isSymbol(k - 1, u'.') && rewriteQualifiedName(k))
                continue;
            switch (at(k).kind) {
            case TokenKind::BracketName:
                // [name] becomes a double-quoted name; an unclosed bracket is left as written.
                if (at(k).text.endsWith(u']'))
                    replace(k, quotedName(nameText(k)));
                break;
            case TokenKind::Word:
                rewriteWord(k);
                break;
            case TokenKind::Symbol:
                // Every opening parenthesis is tested as a table hint; one that is not a hint list
                // stays.
                if (isSymbol(k, u'('))
                    dropTableHint(k);
                break;
            default:
                break;
            }
        }
    }

    QString quotedName(QString name) const
    {
        // PostgreSQL folds unquoted names to lower case, so a bracketed name is lowered to match.
        // [Order Id] gives "order id" there and "Order Id" on SQLite.
        if (m_postgres)
            name = name.toLower();
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    }

    void rewriteWord(qsizetype k)
    {
        const Token& t = at(k);
        // N'text': SQL Server's national string prefix.
        if (t.text.size() == 1 && (t.text[0] == u'N' || t.text[0] == u'n')) {
            // N is dropped only when a string follows with no blank, so N'abc' becomes 'abc',
            // while N used as a name, or "N 'abc'", stays.
            const qsizetype raw = m_significant[k];
            if (raw + 1 < m_tokens.size() && m_tokens[raw + 1].kind == TokenKind::String)
                replace(k, QString());
            return;
        }
        // Only the name changes; COALESCE takes the same arguments.
        if (isWord(k, "ISNULL") && isSymbol(k + 1, u'(')) {
            replace(k, QStringLiteral("COALESCE"));
        } else if (isWord(k, "GETDATE") && isSymbol(k + 1, u'(') && isSymbol(k + 2, u')')) {
            // Only the empty call is replaced. SQLite's %f gives seconds with milliseconds, the
            // same layout CanonicalDateTime writes.
            replaceCall(k, m_postgres ? QStringLiteral("LOCALTIMESTAMP(3)")
                                      : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f','now','localtime')"));
        } else if (m_postgres && isWord(k, "NEWID") && isSymbol(k + 1, u'(') && isSymbol(k + 2, u')')) {
            // NEWID stays on SQLite, where RegisterFunctions supplies newid. On PostgreSQL an
            // upper-case UUID text without braces gives the same form as sqliteNewId.
            replaceCall(k, QStringLiteral("upper(CAST(gen_random_uuid() AS text))"));
        }
    }

    // Replaces "name ( )" at k by text.
    void replaceCall(qsizetype k, const QString& text)
    {
        // The name, the parentheses and any blanks between them are blanked before the name gets
        // the text, so "GETDATE ( )" collapses into one call.
        for (qsizetype i = m_significant[k]; i <= m_significant[k + 2]; ++i)
            replaceRaw(i, QString());
        replace(k, text);
    }

    // Db.dbo.T, Db..T and dbo.T. Returns whether token k itself was rewritten.
    bool rewriteQualifiedName(qsizetype k)
    {
        qsizetype object = -1;
        // Db..T: the first dot is blanked, leaving one dot between the database (rewritten below)
        // and T.
        if (isSymbol(k + 1, u'.') && isSymbol(k + 2, u'.') && isName(k + 3)) {
            replace(k + 1, QString());
            object = k + 3;
        } else if (isSymbol(k + 1, u'.') && isName(k + 2) &&
                   nameText(k + 2).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && isSymbol(k + 3, u'.') &&
                   isName(k + 4)) {
            // Db.dbo.T: the first dot and dbo are blanked, so it becomes db.T.
            replace(k + 1, QString());
            replace(k + 2, QString());
            object = k + 4;
        } else if (nameText(k).compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && isSymbol(k + 1, u'.') &&
                   isName(k + 2)) {
            // dbo.T alone: dbo and its dot are dropped, leaving T to the search path or the main
            // database.
            replace(k, QString());
            replace(k + 1, QString());
            return true;
        } else {
            return false;
        }
        // SQLite knows no schema-qualified function calls; its functions belong to the connection.
        if (!m_postgres && isSymbol(object + 1, u'(') && tableHintEnd(object + 1) < 0) {
            // A qualified name followed by a parenthesis that is not a table hint is a function
            // call. On SQLite everything before the function name is blanked, so Db.dbo.fn(x)
            // becomes fn(x).
            for (qsizetype i = m_significant[k]; i < m_significant[object]; ++i)
                replaceRaw(i, QString());
            return true;
        }
        const QString database = nameText(k);
        // A database part that is not a plain identifier, such as [My Db], is only requoted when
        // it came in brackets. The return tells the loop whether token k was replaced.
        if (!isPlainIdentifier(database)) {
            if (at(k).kind == TokenKind::BracketName)
                replace(k, quotedName(database));
            return at(k).replaced;
        }
        // The database name is lowered, becoming the PostgreSQL schema name. On SQLite, with
        // m_mainDatabase "suite", suite..T becomes main.T, while other..T becomes other.T.
        const QString lower = database.toLower();
        replace(k,
                !m_postgres && !m_mainDatabase.isEmpty() && lower == m_mainDatabase ? QStringLiteral("main") : lower);
        return true;
    }

    // The closing parenthesis of a table hint opened at k ("(NOLOCK)", "(readuncommitted)",
    // "(NOLOCK, ROWLOCK)"), or -1.
    qsizetype tableHintEnd(qsizetype open) const
    {
        // Only these words, in any case, make a parenthesized list a hint. One other word in it,
        // or a trailing comma, means it is not a hint.
        static const char* const hints[] = {"NOLOCK",         "READUNCOMMITTED", "READCOMMITTED", "READCOMMITTEDLOCK",
                                            "REPEATABLEREAD", "SERIALIZABLE",    "HOLDLOCK",      "UPDLOCK",
                                            "XLOCK",          "ROWLOCK",         "PAGLOCK",       "TABLOCK",
                                            "TABLOCKX",       "NOWAIT",          "READPAST",      "NOEXPAND"};
        auto isHint = [&](qsizetype k) {
            for (const char* hint : hints)
                if (isWord(k, hint))
                    return true;
            return false;
        };
        if (!isSymbol(open, u'('))
            return -1;
        // Steps over word and separator pairs: in "(NOLOCK, ROWLOCK)" the end is the parenthesis
        // after ROWLOCK.
        for (qsizetype k = open + 1;; k += 2) {
            if (!isHint(k))
                return -1;
            if (isSymbol(k + 1, u')'))
                return k + 1;
            if (!isSymbol(k + 1, u','))
                return -1;
        }
    }

    // Table hints, with or without WITH, have no meaning here.
    void dropTableHint(qsizetype open)
    {
        const qsizetype close = tableHintEnd(open);
        if (close < 0)
            return;
        // WITH directly before the parenthesis is removed with the hint.
        const qsizetype first = isWord(open - 1, "WITH") ? open - 1 : open;
        // A hint needs a table name or alias before it. After a symbol the parenthesis is left
        // alone.
        if (!isName(first - 1))
            return;
        // The blank before the hint goes too, so "T WITH (NOLOCK) WHERE" becomes "T WHERE".
        removeRaw(withSpaceBefore(first), m_significant[close]);
    }

    // From ORDER BY (k is the first item): NULL first ascending, last descending.
    void addNullOrder(qsizetype k)
    {
        // Words that end the list at depth zero. ROWS, RANGE and GROUPS end it inside a window's
        // OVER clause, before its frame.
        static const char* const ends[] = {"LIMIT",  "OFFSET", "FETCH",     "FOR",    "OPTION",
                                           "UNION",  "EXCEPT", "INTERSECT", "SELECT", "INSERT",
                                           "UPDATE", "DELETE", "ROWS",      "RANGE",  "GROUPS"};
        auto endsList = [&](qsizetype m) {
            if (isSymbol(m, u';'))
                return true;
            for (const char* end : ends)
                if (isWord(m, end))
                    return true;
            return false;
        };
        qsizetype itemStart = k;
        bool hasNullOrder = false;
        int depth = 0;
        for (qsizetype m = k;; ++m) {
            bool atEnd = m >= count();
            if (!atEnd) {
                // Items split at commas only at depth zero, so COALESCE(a, b) stays one item.
                if (isSymbol(m, u'(')) {
                    ++depth;
                    continue;
                }
                // A closing parenthesis at depth zero closes the subquery or OVER clause that
                // holds the list, and ends it.
                if (isSymbol(m, u')')) {
                    if (depth == 0)
                        atEnd = true;
                    else
                        --depth;
                }
                if (!atEnd && depth == 0) {
                    if (endsList(m)) {
                        atEnd = true;
                    } else if (isSymbol(m, u',')) {
                        finishOrderItem(itemStart, m - 1, hasNullOrder);
                        itemStart = m + 1;
                        hasNullOrder = false;
                        continue;
                    } else if (isWord(m, "NULLS")) {
                        // An item that already states NULLS FIRST or LAST is left as it is.
                        hasNullOrder = true;
                    }
                }
            }
            if (atEnd) {
                // m - 1 is the list's last token. "ORDER BY a DESC, b LIMIT 5" gives "ORDER BY a
                // DESC NULLS LAST, b NULLS FIRST LIMIT 5".
                finishOrderItem(itemStart, m - 1, hasNullOrder);
                return;
            }
        }
    }

    void finishOrderItem(qsizetype first, qsizetype last, bool hasNullOrder)
    {
        // An empty item, such as two commas in a row or ORDER BY with nothing after it, gets
        // nothing.
        if (last < first || hasNullOrder)
            return;
        // Only a trailing DESC counts as descending. ASC, or no direction, gets NULLS FIRST, as
        // SQLite sorts ascending.
        appendTo(last, isWord(last, "DESC") ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }

    bool isSetOperator(qsizetype k) const
    {
        return isWord(k, "UNION") || isWord(k, "EXCEPT") || isWord(k, "INTERSECT");
    }

    // SELECT [DISTINCT|ALL] TOP n, or TOP (n) with a number or a named parameter.
    void topToLimit(qsizetype select)
    {
        // TOP may follow DISTINCT or ALL, as in SELECT DISTINCT TOP 5.
        qsizetype top = select + 1;
        if (isWord(top, "DISTINCT") || isWord(top, "ALL"))
            ++top;
        if (!isWord(top, "TOP"))
            return;
        // A row count is a whole Number or a :name parameter. Bare TOP takes only a number, while
        // TOP (...) takes either.
        auto isRowCount = [&](qsizetype k) {
            return valid(k) && ((at(k).kind == TokenKind::Number && !at(k).text.contains(u'.')) ||
                                at(k).kind == TokenKind::Parameter);
        };
        qsizetype rows;
        qsizetype last;
        // "TOP 5" ends at the number, and "TOP (:n)" ends at its closing parenthesis; anything
        // else, such as TOP (5 + 1), stays.
        if (isRowCount(top + 1) && at(top + 1).kind == TokenKind::Number) {
            rows = last = top + 1;
        } else if (isSymbol(top + 1, u'(') && isRowCount(top + 2) && isSymbol(top + 3, u')')) {
            rows = top + 2;
            last = top + 3;
        } else {
            return;
        }
        // PERCENT and WITH TIES have no LIMIT form, so such a TOP is left.
        if (isWord(last + 1, "PERCENT") || (isWord(last + 1, "WITH") && isWord(last + 2, "TIES")))
            return;
        // A LIMIT in a member of a compound SELECT would cap the whole compound.
        if (isSetOperator(select - 1) ||
            ((isWord(select - 1, "ALL") || isWord(select - 1, "DISTINCT")) && isSetOperator(select - 2)))
            return;
        // The SELECT ends at the parenthesis that encloses it, at ";" or at the end.
        int depth = 0;
        // Scans to the SELECT's end at its own depth. A set operator there makes this the first
        // member of a compound, which is left too.
        qsizetype m = last + 1;
        for (; m < count(); ++m) {
            if (isSymbol(m, u'(')) {
                ++depth;
            } else if (isSymbol(m, u')')) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0) {
                if (isSymbol(m, u';'))
                    break;
                if (isSetOperator(m))
                    return;
            }
        }
        // Nothing after the TOP to carry the LIMIT, as in a bare "SELECT TOP 5", leaves it
        // unchanged.
        if (m - 1 <= last)
            return;
        // The TOP and its count go, with the blank before them, and LIMIT is added after the last
        // token. "SELECT TOP (10) a FROM t ORDER BY a" on PostgreSQL becomes "SELECT a FROM t
        // ORDER BY a NULLS FIRST LIMIT 10".
        const QString limit = QStringLiteral(" LIMIT ") + at(rows).text;
        removeRaw(withSpaceBefore(top), m_significant[last]);
        appendTo(m - 1, limit);
    }
};

// ---- SOUNDEX ----------------------------------------------------------------------------------

// Written once over any sequence of code units: UTF-16 from Qt, UTF-8 from SQLite. Units outside
// ASCII are never the letters A to Z, so both see the same letters.
template <typename Unit> std::array<char, 4> soundexOf(const Unit* begin, const Unit* end)
{
    // One code character per letter, indexed by letter minus 'A'.
    static const char codes[] = "01230120022455012623010202";
    // Starts as four '0's, so a text with fewer than four coded letters ends in zeros, as the
    // PostgreSQL function's rpad gives.
    std::array<char, 4> out{'0', '0', '0', '0'};
    int length = 0;
    char previous = 0;
    // Stops once four characters are written. A unit that is not an ASCII letter is skipped
    // without changing previous.
    for (const Unit* p = begin; p != end && length < 4; ++p) {
        unsigned letter = static_cast<unsigned>(*p);
        if (letter >= 'a' && letter <= 'z')
            letter -= 'a' - 'A';
        if (letter < 'A' || letter > 'Z')
            continue;
        const char code = codes[letter - 'A'];
        // The first letter is written as itself in upper case, and its code still becomes
        // previous, so a following letter of the same code is not written again.
        if (length == 0) {
            out[length++] = static_cast<char>(letter);
        } else if (letter == 'H' || letter == 'W') {
            continue;
        } else if (code != '0' && code != previous) {
            out[length++] = code;
        }
        previous = code;
    }
    return out;
}

void sqliteSoundex(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // A NULL argument gives NULL, as the PostgreSQL function's STRICT does.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // sqlite3_value_text converts to UTF-8 first, and the byte count is read after it, so it
    // measures that text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int bytes = sqlite3_value_bytes(arguments[0]);
    const std::array<char, 4> code = soundexOf(text, text + bytes);
    // SQLITE_TRANSIENT makes SQLite copy the four characters before the local array goes; the
    // explicit length needs no terminating zero.
    sqlite3_result_text(context, code.data(), 4, SQLITE_TRANSIENT);
}

// ---- Text without regard to case ----------------------------------------------------------------

// Unicode's simple lower case of a code point. Qt leaves the capital I with dot above as it is
// (its lower case needs two code points in full); its simple lower case is i, as PostgreSQL's
// lower() has it.
char32_t foldedCodePoint(char32_t codePoint)
{
    return codePoint == 0x0130 ? U'i' : QChar::toLower(codePoint);
}

// The code points of UTF-8 text, each in its simple lower case, which is how PostgreSQL's citext
// and SQL Server's case-insensitive collations see letters beyond ASCII. A byte that starts no
// valid sequence stands for itself as U+FFFD.
void foldedCodePoints(const unsigned char* text, int bytes, std::u32string& out)
{
    // Callers reuse out across calls, so it is cleared first. A byte yields at most one code
    // point, so bytes is enough room.
    out.clear();
    out.reserve(static_cast<size_t>(bytes));
    int i = 0;
    while (i < bytes) {
        const unsigned char lead = text[i];
        // ASCII is folded here directly: A to Z plus 32.
        if (lead < 0x80) {
            out.push_back(lead >= 'A' && lead <= 'Z' ? char32_t(lead + 32) : char32_t(lead));
            ++i;
            continue;
        }
        // By UTF-8's lead bytes: F0 to F7 start four bytes, E0 to EF three, and C2 to DF two.
        // Continuation bytes, C0, C1 and F8 to FF get 0 and become U+FFFD.
        int length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (lead >= 0xF8)
            length = 0;
        // The lead keeps its payload bits: three for a four-byte form, four for three bytes, five
        // for two.
        char32_t codePoint = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
        for (int k = 1; k < length; ++k) {
            // A truncated or broken sequence replaces only its lead byte, and scanning resumes at
            // the next byte.
            if (i + k >= bytes || (text[i + k] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            codePoint = (codePoint << 6) | (text[i + k] & 0x3Fu);
        }
        if (length == 0) {
            out.push_back(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        out.push_back(foldedCodePoint(codePoint));
        i += length;
    }
}

// The characters a LIKE literal (SearchPattern in quotes) begins with before its first wildcard or
// backslash: every text it matches begins with them.
QString fixedBeginning(const QString& quotedPattern)
{
    // The pattern is expected with its outer quotes, which mid strips. 'ab''c%' gives ab'c.
    QString prefix;
    const QString body = quotedPattern.mid(1, quotedPattern.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // The prefix simply ends at a backslash, since what follows it may be escaped.
        if (c == u'%' || c == u'_' || c == u'\\')
            break;
        // In a body made by QuotedString, a quote comes doubled, so the second one is skipped.
        if (c == u'\'')
            ++i; // a doubled quote stands for one
        prefix += c;
    }
    return prefix;
}

// A text that the collation of the text columns sorts after every text beginning with `prefix`,
// and before every other text sorting after them: the folded prefix with its last character
// raised by one. Empty when that text would not fold to itself (then no bound is safe to write).
QString foldedUpperBound(const QString& prefix)
{
    std::u32string bound;
    for (const char32_t c : prefix.toUcs4())
        bound.push_back(foldedCodePoint(c));
    if (bound.empty())
        return QString();
    // Prefix "Ab" folds to "ab" and gives "ac". Every text that begins with ab, whatever its case,
    // folds to something below ac.
    const char32_t next = bound.back() + 1;
    // A raised value that is a surrogate or beyond Unicode is no character, so no bound is given.
    if ((next >= 0xD800 && next <= 0xDFFF) || next > 0x10FFFF)
        return QString();
    bound.back() = next;
    // A raised character with another lower case, as "@" raised to "A", would fold to a different
    // text, so no bound is given.
    for (const char32_t c : bound)
        if (foldedCodePoint(c) != c)
            return QString();
    return QString::fromUcs4(bound.data(), qsizetype(bound.size()));
}

int sqliteUnicodeNoCase(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    // Each thread keeps its own pair of buffers, reused across comparisons instead of allocated
    // each time.
    thread_local std::u32string a;
    thread_local std::u32string b;
    foldedCodePoints(static_cast<const unsigned char*>(left), leftBytes, a);
    foldedCodePoints(static_cast<const unsigned char*>(right), rightBytes, b);
    // The order is by folded code point value: case-insensitive, but not by any language's
    // alphabet.
    const int order = a.compare(b);
    // Reduced to -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// A LIKE pattern over folded code points: % any run, _ one character, the escape character makes
// the next one literal. A pattern ending in a lone escape character matches nothing, as in SQLite.
// Compiled once per statement and kept by SQLite beside the pattern argument.
struct LikePattern
{
    enum Kind : char
    {
        Literal,
        One,
        Any
    };
    struct Item
    {
        Kind kind;
        char32_t codePoint;
    };
    std::vector<Item> items;
    bool matchesNothing = false;
    bool hasEscape = false;
    char32_t escape = 0;

    LikePattern(const std::u32string& pattern, bool withEscape, char32_t escapeCharacter)
        : hasEscape(withEscape), escape(escapeCharacter)
    {
        items.reserve(pattern.size());
        for (size_t i = 0; i < pattern.size(); ++i) {
            const char32_t c = pattern[i];
            if (hasEscape && c == escape) {
                // A lone escape at the end leaves items partial, and matchesNothing makes Matches
                // return false at once.
                if (++i == pattern.size()) {
                    matchesNothing = true;
                    return;
                }
                items.push_back({Literal, pattern[i]});
            } else if (c == U'%') {
                // A run of % collapses into one Any item: a%%b gives Literal a, Any, Literal b. An
                // escaped % or _ becomes a Literal.
                if (items.empty() || items.back().kind != Any)
                    items.push_back({Any, 0});
            } else if (c == U'_') {
                items.push_back({One, 0});
            } else {
                items.push_back({Literal, c});
            }
        }
    }

    bool Matches(const std::u32string& text) const
    {
        if (matchesNothing)
            return false;
        // Greedy with one back-track point: the last % seen takes one more character on a mismatch.
        size_t p = 0;
        size_t t = 0;
        size_t starItem = SIZE_MAX;
        size_t starText = 0;
        // Pattern "%b" over "abb": Any is recorded at text 0, and b fails on a, so the % takes a.
        // b then matches at text 1. At text 2 the items are used up, so the % takes one more and b
        // matches the last b, a match.
        while (t < text.size()) {
            if (p < items.size() && items[p].kind != Any && (items[p].kind == One || items[p].codePoint == text[t])) {
                ++p;
                ++t;
            } else if (p < items.size() && items[p].kind == Any) {
                starItem = p++;
                starText = t;
            } else if (starItem != SIZE_MAX) {
                p = starItem + 1;
                t = ++starText;
            } else {
                return false;
            }
        }
        // Trailing % items match the empty rest of the text. Any other item left over means no
        // match.
        while (p < items.size() && items[p].kind == Any)
            ++p;
        return p == items.size();
    }
};

// like(pattern, text [, escape]), the function behind "text LIKE pattern [ESCAPE escape]".
void sqliteUnicodeLike(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    // A NULL pattern, text or escape gives NULL.
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    thread_local std::u32string folded;
    char32_t escape = 0;
    if (count == 3) {
        // The escape is folded like the pattern, so an upper-case escape letter also stands for
        // its lower-case form there. More or fewer than one code point is an error.
        foldedCodePoints(sqlite3_value_text(arguments[2]), sqlite3_value_bytes(arguments[2]), folded);
        if (folded.size() != 1) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = folded.front();
    }
    // The compiled pattern is kept with argument 0 between calls. One built for another escape
    // setting is rebuilt.
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0));
    if (!pattern || pattern->hasEscape != (count == 3) || pattern->escape != escape) {
        foldedCodePoints(sqlite3_value_text(arguments[0]), sqlite3_value_bytes(arguments[0]), folded);
        pattern = new LikePattern(folded, count == 3, escape);
        // SQLite frees it at once when it cannot keep it, so it is read back rather than used.
        sqlite3_set_auxdata(context, 0, pattern, [](void* data) { delete static_cast<LikePattern*>(data); });
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0));
        // When SQLite would not keep it, the pattern is compiled on the stack for this one call;
        // folded is refilled with the text after it is compiled.
        if (!pattern) {
            foldedCodePoints(sqlite3_value_text(arguments[0]), sqlite3_value_bytes(arguments[0]), folded);
            const LikePattern once(folded, count == 3, escape);
            foldedCodePoints(sqlite3_value_text(arguments[1]), sqlite3_value_bytes(arguments[1]), folded);
            sqlite3_result_int(context, once.Matches(folded) ? 1 : 0);
            return;
        }
    }
    // Argument 1 is the text: SQLite calls like(pattern, text), the reverse of how LIKE is
    // written.
    foldedCodePoints(sqlite3_value_text(arguments[1]), sqlite3_value_bytes(arguments[1]), folded);
    sqlite3_result_int(context, pattern->Matches(folded) ? 1 : 0);
}

void sqliteNewId(sqlite3_context* context, int, sqlite3_value**)
{
    // Upper case without braces, the same form as the PostgreSQL rewrite of NEWID().
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    sqlite3_result_text(context, id.constData(), int(id.size()), SQLITE_TRANSIENT);
}

// The same algorithm as soundexOf, for PostgreSQL. The comment marks the version that is installed.
const char* const postgresSoundexMarker = "Corvane SOUNDEX 1";
// Steps over single characters with string_to_array and a NULL separator. ascii gives each code
// point, so only ASCII letters count, and 72 and 87 stand for the H and W that soundexOf skips.
// rpad supplies the zeros soundexOf starts from.
const char* const postgresSoundex = R"SQL(
CREATE OR REPLACE FUNCTION public.soundex(value text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $soundex$
DECLARE
    codes CONSTANT text := '01230120022455012623010202';
    result text := '';
    previous text := '';
    code text;
    letter integer;
    ch text;
BEGIN
    FOREACH ch IN ARRAY string_to_array(value, NULL) LOOP
        letter := ascii(ch);
        IF letter BETWEEN 97 AND 122 THEN
            letter := letter - 32;
        END IF;
        CONTINUE WHEN letter NOT BETWEEN 65 AND 90;
        code := substr(codes, letter - 64, 1);
        IF result = '' THEN
            result := chr(letter);
        ELSIF letter IN (72, 87) THEN
            CONTINUE;
        ELSIF code <> '0' AND code <> previous THEN
            result := result || code;
            EXIT WHEN length(result) = 4;
        END IF;
        previous := code;
    END LOOP;
    RETURN rpad(result, 4, '0');
END
$soundex$)SQL";

bool postgresSoundexInstalled(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // to_regprocedure gives NULL when no such function exists, so obj_description gives NULL and
    // the comparison below is false.
    query.prepare(QStringLiteral("SELECT obj_description(to_regprocedure('public.soundex(text)'), 'pg_proc')"));
    // A failed query throws. No row, or a function without the marker comment, returns false.
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    return query.next() && query.value(0).toString() == QLatin1String(postgresSoundexMarker);
}

// Every failure is reported as creating public.soundex, including the lock and the comment.
void execOrThrow(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw EDatabaseError(QStringLiteral("Cannot create the function public.soundex: ") + query.lastError().text());
}

// Several setups may lay out databases of one cluster at once; the transaction lock lets one create
// the function while the others wait and then find it.
void installPostgresSoundex(QSqlDatabase& db)
{
    // The first check runs without a transaction, so an installed function takes no lock.
    if (postgresSoundexInstalled(db))
        return;
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    try {
        QSqlQuery query(db);
        // The advisory lock lasts until commit or rollback. A second setup waits here and then
        // finds the first one's function in the check below.
        execOrThrow(query, QStringLiteral("SELECT pg_advisory_xact_lock(1129730900, 1)"));
        // Checked again under the lock, since another setup may have created it while this one
        // waited.
        if (!postgresSoundexInstalled(db)) {
            // The marker comment is written after the function, so a function left without it
            // counts as missing and is replaced next time.
            execOrThrow(query, QString::fromLatin1(postgresSoundex));
            execOrThrow(query, QStringLiteral("COMMENT ON FUNCTION public.soundex(text) IS ") +
                                   TCvSqlDialect::QuotedString(QLatin1String(postgresSoundexMarker)));
        }
        if (!db.commit())
            throw EDatabaseError(db.lastError().text());
    } catch (...) {
        // Rollback also releases the advisory lock, and the same error is rethrown.
        db.rollback();
        throw;
    }
}

void useWorkstationTimeZone(QSqlDatabase& db)
{
    // An empty id means the workstation's zone is unknown; the session then keeps the server's
    // zone.
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    if (zone.isEmpty())
        return;
    QSqlQuery query(db);
    // The zone name is bound rather than spliced into SQL. false makes the setting last for the
    // session, not just the transaction.
    query.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
    query.addBindValue(zone);
    // An unknown zone only warns; the connection stays usable in the server's zone.
    if (!query.exec())
        qWarning("The session keeps the server's time zone; %s is unknown to PostgreSQL: %s", qPrintable(zone),
                 qPrintable(query.lastError().text()));
}

} // namespace

TCvSqlDialect TCvSqlDialect::For(const QSqlDatabase& db)
{
    if (db.driverName() == QLatin1String("QPSQL"))
        return TCvSqlDialect(TCvProvider::PostgreSQL);
    // Suite databases are files named after them.
    const QString name = QFileInfo(TCvSqlConnector::DatabaseName(db)).completeBaseName();
    // The main database is the file name without its directory and last extension, so
    // /data/suite.db gives suite. A name that is not a plain identifier gives none, and no
    // qualified name is then mapped to main.
    return TCvSqlDialect(TCvProvider::SQLite, isPlainIdentifier(name) ? name : QString());
}

QString TCvSqlDialect::ExpandTypes(const QString& ddl) const
{
    struct Token
    {
        const char* token;
        const char* sqlite;
        const char* postgres;
    };
    // Each placeholder in DDL maps to one column type per dialect. %TEXT% gets the folding
    // collation on SQLite and citext on PostgreSQL, so both compare without regard to case.
    static const Token tokens[] = {
        {"%KEY%", "TEXT COLLATE BINARY", "varchar(22)"},
        {"%TEXT%", "TEXT COLLATE " PR_UNICODE_NOCASE, "citext"},
        {"%BIT%", "SMALLINT", "smallint"},
        {"%INT%", "INTEGER", "integer"},
        {"%BIGINT%", "INTEGER", "bigint"},
        {"%FLOAT%", "REAL", "double precision"},
        {"%MONEY%", "NUMERIC", "numeric(19,4)"},
        {"%DATETIME%", "TEXT", "timestamp(3)"},
        {"%BLOB%", "BLOB", "bytea"},
        {"%LOB%", "BLOB", "oid"},
        // Ascending sorts as the dialect writes them (SQLite puts NULLs first by itself).
        {"%NULLSFIRST%", "", "NULLS FIRST"},
    };
    QString sql = ddl;
    // No placeholder occurs inside another (%BIGINT% holds no "%INT%"), so the order of
    // replacement does not change the result.
    for (const Token& t : tokens)
        sql.replace(QLatin1String(t.token), QLatin1String(IsPostgreSQL() ? t.postgres : t.sqlite));
    return sql;
}

QStringList TCvSqlDialect::SplitStatements(const QString& sql)
{
    QStringList statements;
    QString current;
    bool significant = false;
    const auto close = [&] {
        if (significant)
            statements.append(current.trimmed());
        current.clear();
        significant = false;
    };
    // Splits only at ";" tokens, so semicolons in strings, dollar quotes, quoted names and
    // comments stay. "a; ;-- x\nb" gives "a" and "-- x\nb": blank-only pieces are dropped, and
    // each kept piece is trimmed.
    for (const Token& token : tokenize(sql)) {
        if (token.kind == TokenKind::Symbol && token.text == u";") {
            close();
            continue;
        }
        current += token.text;
        if (token.kind != TokenKind::Space && token.kind != TokenKind::Comment)
            significant = true;
    }
    close();
    return statements;
}

QString TCvSqlDialect::Translate(const QString& sql) const
{
    // Each call tokenizes anew; nothing is kept between statements.
    return Translator(sql, IsPostgreSQL(), m_mainDatabase).Statement();
}

QString TCvSqlDialect::OrderByClause(const QString& orderBy) const
{
    return Translator(orderBy, IsPostgreSQL(), m_mainDatabase).OrderByList();
}

QString TCvSqlDialect::DateLiteral(const QDate& date) const
{
    // PostgreSQL gets a plain date. SQLite gets the local midnight timestamp text, the layout its
    // stored timestamps use, so they compare as text.
    if (IsPostgreSQL())
        return QuotedString(date.toString(QStringLiteral("yyyy-MM-dd")));
    return QuotedString(CanonicalDateTime(date.startOfDay()));
}

QString TCvSqlDialect::DateTimeLiteral(const QDateTime& dateTime) const
{
    return QuotedString(CanonicalDateTime(dateTime));
}

QString TCvSqlDialect::CanonicalDateTime(const QDateTime& dateTime)
{
    // Local time with milliseconds and a literal T. For four-digit years it has a fixed width, so
    // text order is time order.
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariant TCvSqlDialect::ToDatabase(const QDateTime& dateTime)
{
    // An invalid value becomes a null typed as a string, so the driver binds NULL with a known
    // type.
    if (!dateTime.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return CanonicalDateTime(dateTime);
}

QVariant TCvSqlDialect::ToDatabase(const QDate& date)
{
    return ToDatabase(date.isValid() ? date.startOfDay() : QDateTime());
}

QDateTime TCvSqlDialect::DateTimeFromDatabase(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    // A driver-made QDateTime is moved into local time, matching the local text that is stored.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toLocalTime();
    if (value.metaType() == QMetaType::fromType<QDate>())
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    // The stored text is read as ISO with milliseconds; text that does not parse gives an invalid
    // value.
    QDateTime result = QDateTime::fromString(text, Qt::ISODateWithMs);
    return result.isValid() ? result.toLocalTime() : QDateTime();
}

QString TCvSqlDialect::LikeEscape(const QString& value) const
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    // Each backslash, % and _ gets a backslash, for the escape that LikeEscapeClause names:
    // 50%_off gives 50\%\_off.
    for (QChar c : value) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString TCvSqlDialect::SearchPattern(const QString& pattern) const
{
    if (!IsPostgreSQL())
        return pattern;
    // PostgreSQL's LIKE treats a backslash as an escape even without ESCAPE, so a backslash is
    // doubled to stay literal. SQLite's LIKE has no escape unless told, so the pattern is returned
    // as it is.
    QString doubled = pattern;
    doubled.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return doubled;
}

QString TCvSqlDialect::LikeCondition(const QString& field, const QString& quotedPattern) const
{
    const QString prefix = fixedBeginning(quotedPattern);
    if (!IsPostgreSQL()) {
        const QString like = field + QStringLiteral(" LIKE ") + quotedPattern;
        if (prefix.isEmpty())
            return like;
        // SQLite cannot seek an index for a LIKE of its own: the beginning is written as a range in
        // the collation of the text columns (which folds as the LIKE does), so the name index
        // starts and stops there; the LIKE still decides each row.
        const QString collate = QStringLiteral(" COLLATE ") + SQLiteTextCollation();
        // Pattern 'Ab%' gives: field >= 'Ab' COLLATE NOCASE_UNICODE AND field < 'ac' COLLATE
        // NOCASE_UNICODE AND field LIKE 'Ab%'.
        QString range = field + QStringLiteral(" >= ") + QuotedString(prefix) + collate;
        const QString upper = foldedUpperBound(prefix);
        // Without an upper bound only the lower one is written, and the LIKE still filters the
        // rest.
        if (!upper.isEmpty())
            range += QStringLiteral(" AND ") + field + QStringLiteral(" < ") + QuotedString(upper) + collate;
        return range + QStringLiteral(" AND ") + like;
    }
    const QString lowerBound = field + QStringLiteral(" >= ") + QuotedString(prefix);
    // When m_codePointOrder is set, a pattern that is exactly an ASCII prefix followed by one %
    // needs no LIKE: 'ab%' becomes field >= 'ab' AND field < 'ac'. Any other pattern, or a bound
    // outside ASCII, falls through to the LIKE below.
    if (m_codePointOrder && !prefix.isEmpty() && QuotedString(prefix + QLatin1Char('%')) == quotedPattern &&
        std::all_of(prefix.cbegin(), prefix.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        const QString upper = foldedUpperBound(prefix);
        if (!upper.isEmpty() && upper.back().unicode() < 0x80)
            return lowerBound + QStringLiteral(" AND ") + field + QStringLiteral(" < ") + QuotedString(upper);
    }
    // Both sides are lowered so that the match ignores case; the field is cast to text before
    // lower is applied.
    const QString like =
        QStringLiteral("lower(") + field + QStringLiteral("::text) LIKE lower(") + quotedPattern + QLatin1Char(')');
    if (prefix.isEmpty())
        return like;
    // The pattern's fixed beginning as a lower bound lets the list's ordered index start there: every
    // text that begins with it sorts at or after it (citext compares folded text).
    return lowerBound + QStringLiteral(" AND ") + like;
}

QString TCvSqlDialect::SQLiteTextCollation()
{
    return QStringLiteral(PR_UNICODE_NOCASE);
}

QString TCvSqlDialect::CaseInsensitiveText(const QString& expression) const
{
    // citext is named with its schema, public.
    if (IsPostgreSQL())
        return QStringLiteral("CAST(") + expression + QStringLiteral(" AS public.citext)");
    // The expression is parenthesized so that COLLATE applies to all of it, not to its last
    // operand.
    return QLatin1Char('(') + expression + QStringLiteral(") COLLATE ") + SQLiteTextCollation();
}

QString TCvSqlDialect::FoldedText(const QString& text)
{
    std::u32string folded;
    // Folds with foldedCodePoint, as the SQLite collation and like do, so text folded in the
    // program compares as the database compares it.
    for (const char32_t c : text.toUcs4())
        folded.push_back(foldedCodePoint(c));
    return QString::fromUcs4(folded.data(), qsizetype(folded.size()));
}

QString TCvSqlDialect::LikeEscapeClause() const
{
    // PostgreSQL's default escape is the backslash as well; SQLite has none unless told.
    return QStringLiteral("ESCAPE '\\'");
}

QString TCvSqlDialect::SqlText(const QString& value)
{
    const qsizetype n = value.size();
    QString text;
    text.reserve(n);
    // NUL characters are dropped, a surrogate pair is copied whole, and a lone surrogate becomes
    // U+FFFD, so the result is well-formed UTF-16 with no NULs.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value[i];
        if (c.isNull())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
            text += c;
            text += value[++i];
        } else if (c.isSurrogate()) {
            text += QChar(QChar::ReplacementCharacter);
        } else {
            text += c;
        }
    }
    return text;
}

QString TCvSqlDialect::QuotedString(const QString& value)
{
    QString quoted = SqlText(value);
    // Only quotes are doubled. Backslashes stay single, which PostgreSQL reads literally when
    // standard_conforming_strings is on.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void TCvSqlDialect::CreateServerFunctions(QSqlDatabase& db)
{
    installPostgresSoundex(db);
}

void TCvSqlDialect::RegisterFunctions(QSqlDatabase& db) const
{
    if (IsPostgreSQL()) {
        // On PostgreSQL the function must already be installed, which happens when opening with
        // CreateIfMissing; otherwise the connection is refused with TCvServerFunctions's message.
        if (!postgresSoundexInstalled(db))
            throw EDatabaseError(TCvServerFunctions::MissingMessage(QStringLiteral("the function public.soundex")));
        useWorkstationTimeZone(db);
        return;
    }
    // Qt's SQLite driver hands out its sqlite3* in a QVariant whose type name is "sqlite3*". Any
    // other handle gives null, and the connection is refused below.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3* const*>(handle.constData())
                          : nullptr;
    if (!sqlite)
        throw EDatabaseError(
            QStringLiteral("Cannot register SQL functions: the connection is not an open SQLite database."));
    // DETERMINISTIC lets SQLite treat equal arguments as giving equal results. newid is not marked
    // so, since each call must give a new value.
    const int soundex = sqlite3_create_function_v2(sqlite, "soundex", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                   &sqliteSoundex, nullptr, nullptr, nullptr);
    const int newId =
        sqlite3_create_function_v2(sqlite, "newid", 0, SQLITE_UTF8, nullptr, &sqliteNewId, nullptr, nullptr, nullptr);
    // Text compares without regard to case beyond ASCII, as citext does: the collation of %TEXT%
    // columns, and LIKE on any column (older databases keep NOCASE columns, and LIKE serves them
    // too).
    const int collation =
        sqlite3_create_collation_v2(sqlite, PR_UNICODE_NOCASE, SQLITE_UTF8, nullptr, &sqliteUnicodeNoCase, nullptr);
    int like = SQLITE_OK;
    // like is registered for two and three arguments, the forms without and with ESCAPE. After a
    // failure the second registration is skipped, so sqlite3_errmsg still describes the failure.
    for (int arguments : {2, 3}) {
        if (like == SQLITE_OK)
            like = sqlite3_create_function_v2(sqlite, "like", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              &sqliteUnicodeLike, nullptr, nullptr, nullptr);
    }
    // All four results are checked together, and the message is SQLite's latest error on this
    // connection.
    if (soundex != SQLITE_OK || newId != SQLITE_OK || collation != SQLITE_OK || like != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Cannot register SQL functions: ") +
                             QString::fromUtf8(sqlite3_errmsg(sqlite)));
}

QString TCvSqlDialect::Soundex(const QString& value)
{
    // The same algorithm over Qt's UTF-16 units. Units outside ASCII are skipped as SQLite's UTF-8
    // bytes are, so both give equal codes.
    const std::array<char, 4> code = soundexOf(value.utf16(), value.utf16() + value.size());
    return QString::fromLatin1(code.data(), 4);
}
