/*
 * Checks the permit search bar's text filters on the real permit main form against a model of the
 * expected results written in C++. Sixty rows of awkward values are inserted for a clerk whose
 * rights exclude weapon purchases. Then thousands of generated values go one at a time through
 * each text filter, some of them by soundex. The model functions describe the literal the back end
 * receives, simple lower-case folding, LIKE, prefix patterns and SOUNDEX, and expectedKeys
 * combines them over the stored rows. The results limit is set to twelve, so every search must
 * return exactly the smaller of the expected count and the limit, all from the expected set. Two
 * smaller tests cover an out-of-range saved date search and edit length limits.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utFilter.h"
#include "utFilterList.h"
#include "utFilterWidgets.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// What the back ends are expected to do with a value, written out on its own terms.

// The value as a SQL literal carries it: NUL characters dropped, unpaired surrogates U+FFFD.
QString ExpectedText(const QString& value)
{
    // NUL units are dropped and lone surrogates replaced, so "A\0B" becomes "AB" and a high
    // surrogate at the end becomes U+FFFD.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.unicode() == 0)
            continue;
        // The i + 1 bound keeps a high surrogate in the last position from reading past the end;
        // that surrogate falls through to the replacement.
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            text += c;
            text += value[++i];
        } else {
            text += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return text;
}

// Code points in their simple lower case: how citext and a case-insensitive collation see letters.
std::u32string Folded(const QString& text)
{
    std::u32string folded;
    // toUcs4 joins surrogate pairs, so an emoji folds, and later counts, as one code point.
    for (const char32_t c : text.toUcs4())
        folded.push_back(c == 0x0130 ? U'i' : QChar::toLower(c)); // Unicode's simple lower case; Qt keeps İ
    return folded;
}

// text LIKE pattern, by dynamic programming over the code points: % any run, _ one character, and
// a backslash makes the next character stand for itself.
bool Like(const std::u32string& text, const std::u32string& pattern)
{
    // c is the character to match, any marks %, and one marks _. Escaped items have both flags
    // false, so an escaped % matches only a %.
    struct Item
    {
        char32_t c;
        bool any;
        bool one;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A backslash at the very end has nothing to escape and falls to the else branch as a
        // literal backslash.
        if (pattern[i] == U'\\' && i + 1 < pattern.size())
            items.push_back({pattern[++i], false, false});
        else
            items.push_back({pattern[i], pattern[i] == U'%', pattern[i] == U'_'});
    }
    // Every item but % takes one character.
    if (size_t(std::count_if(items.begin(), items.end(), [](const Item& item) { return !item.any; })) > text.size())
        return false;
    // row[t] is true when the items read so far match the first t characters of the text. row[0]
    // starts true because nothing matches nothing.
    std::vector<bool> row(text.size() + 1, false);
    row[0] = true;
    for (const Item& item : items) {
        std::vector<bool> next(text.size() + 1, false);
        for (size_t t = 0; t <= text.size(); ++t) {
            // A % either matches no character (row[t]) or extends its own match by one more
            // character (next[t - 1]).
            if (item.any)
                next[t] = row[t] || (t > 0 && next[t - 1]);
            else if (t > 0)
                next[t] = row[t - 1] && (item.one || item.c == text[t - 1]);
        }
        row.swap(next);
    }
    return row[text.size()];
}

// A typed value as the prefix match reads it: its % and _ are wildcards, a backslash is itself.
QString PrefixPattern(const QString& value)
{
    // Backslashes are doubled so that Like reads them as literal backslashes. % and _ stay
    // wildcards, and the trailing % makes it a prefix match: "A\" becomes "A\\%".
    QString pattern;
    for (const QChar c : value) {
        if (c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    return pattern + u'%';
}

// SQL Server's SOUNDEX over the letters A to Z, the reference of both back ends' functions.
QString Soundex(const QString& value)
{
    // codes is indexed by a letter's offset from 'A', one entry per letter. Non-letters are
    // skipped without changing previous. The result is padded with '0' to four characters, so an
    // input without letters gives "0000".
    static const char codes[] = "01230120022455012623010202";
    QString out;
    char previous = 0;
    for (const QChar ch : value) {
        // The code has at most four characters: the first letter and three digits.
        if (out.size() == 4)
            break;
        const char16_t u = ch.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            continue;
        // ASCII lower case is turned into upper case by subtracting 32.
        const char letter = static_cast<char>(u >= 'a' ? u - 32 : u);
        const char code = codes[letter - 'A'];
        if (out.isEmpty())
            out += QLatin1Char(letter);
        else if (letter == 'H' || letter == 'W')
            continue;
        else if (code != '0' && code != previous)
            out += QLatin1Char(code);
        // A zero code still updates previous, so a repeat after a vowel is written again.
        previous = code;
    }
    while (out.size() < 4)
        out += u'0';
    return out;
}

// How a filter compares its column: by leading part, by soundex, or whole value to whole value.
enum class TMatch
{
    Prefix,
    Soundex,
    Exact
};

struct TTextFilter
{
    const char* field;  // the filter's FieldName
    const char* column; // the fixture's column it reads
    TMatch match;
};

// Every filter of the search frame over a text column, and how it compares.
const TTextFilter kFilters[] = {
    {"LName", "LNAME", TMatch::Prefix},
    {"FName", "FNAME", TMatch::Prefix},
    {"MName", "MNAME", TMatch::Prefix},
    {"MNINo", "MNINO", TMatch::Prefix},
    {"Permit.PermitType", "PERMITTYPE", TMatch::Exact},
    {"PermitNo", "PERMITNO", TMatch::Prefix},
    {"StateNo", "STATENO", TMatch::Prefix},
    {"Clerk", "CLERK", TMatch::Exact},
};
// Indices into kFilters, TRow::columns, m_columnValues and the filters array in the fuzz test all
// refer to the same filter.
constexpr int kFilterCount = int(std::size(kFilters));

// columns[f] holds the row's value for kFilters[f]; nullopt is stored as SQL NULL.
struct TRow
{
    QString key;
    std::optional<QString> columns[kFilterCount];
};

QString Printable(const QString& value)
{
    QString out;
    for (const QChar c : value.left(200)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return value.size() > 200 ? out + QStringLiteral("... (%1 units)").arg(value.size()) : out;
}

} // namespace

// Text typed or loaded into the permit search bar reaches SQL only as well-formed literals, and
// compares without regard to case beyond ASCII, on both back ends: thousands of generated values
// through every text filter, checked against the same rows searched in C++.
class TestDbSearchText : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 12), QTime(14, 30))};
    std::unique_ptr<TLoginTestData> m_data;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // The real permit main form. Its search frame and dtmPermits query are what the tests drive
    // and read.
    std::unique_ptr<TfrmPermitMain> m_form;
    std::vector<TRow> m_rows;
    // Per filter, the fixture's values of its column: the seeds of the values that can match.
    QStringList m_columnValues[kFilterCount];

    // The permit search frame of the main form.
    TfraPermitSearch* frame() const { return m_form->PermitSearch(); }

    // Row i takes list[(i * step) % size] for each column. For the first name, with step 3, row 4
    // takes index 12 % 8 = 4. A null QString in a list becomes NULL in the table.
    void addRows()
    {
        // Values that trip up quoting, LIKE and case: quotes, wildcards, brackets, comments,
        // backslashes, letters beyond ASCII in both cases, combining marks, emoji, U+FFFD, controls.
        const QStringList last = {
            QStringLiteral("SMITH"),         QStringLiteral("SMITHERS"),   QStringLiteral("O'NEIL"),
            QStringLiteral("O''BRIEN"),      QString::fromUtf8("ÉLODIE"),  QString::fromUtf8("élan"),
            QStringLiteral("50%OFF"),        QStringLiteral("A_B"),        QStringLiteral("[BRACKET]"),
            QStringLiteral("BACK\\SLASH"),   QStringLiteral("SEMI;COLON"), QStringLiteral("DASH--X"),
            QStringLiteral("/*C*/"),         QString::fromUtf8("😀SMILE"),  QString::fromUtf8("CAFÉ"),
            QString::fromUtf8("CAFE\u0301"), QString::fromUtf8("ΩMEGA"),   QString::fromUtf8("жук"),
            QString::fromUtf8("\uFFFDMARK"), QStringLiteral("TAB\tNAME"),  QString::fromUtf8("WİLSON"),
            QStringLiteral("WILSON"),        QStringLiteral("ROBERT"),     QStringLiteral("RUPERT"),
            QStringLiteral("&PermitFilter"), QStringLiteral(":UserName"),  QString()};
        const QStringList first = {
            QStringLiteral("ANN"),   QString::fromUtf8("ÅSA"),   QStringLiteral("JO'ANNE"), QStringLiteral("LEE_"),
            QStringLiteral("MARIA"), QString::fromUtf8("ŒDIPE"), QStringLiteral("$$X$$"),   QString()};
        const QStringList middle = {QStringLiteral("Q"), QString::fromUtf8("ö"),    QStringLiteral("%"),
                                    QStringLiteral("'"), QString::fromUtf8("ЯКОВ"), QString()};
        const QStringList mni = {QStringLiteral("XY26MNI000123"), QStringLiteral("XY26MNI000124"),
                                 QStringLiteral("MNI'1"), QStringLiteral("MNI%2"), QString()};
        const QStringList types = {QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("CH"),
                                   QStringLiteral("TC"), QStringLiteral("WP"), QStringLiteral("bi"),
                                   QStringLiteral("tc")};
        const QStringList state = {QStringLiteral("007"),
                                   QStringLiteral("07"),
                                   QStringLiteral("7"),
                                   QStringLiteral("A-1"),
                                   QStringLiteral("0070"),
                                   QString::fromUtf8("ñ-9"),
                                   QString()};
        const QStringList clerks = {QStringLiteral("1001"), QStringLiteral("01001"), QStringLiteral("1002"),
                                    QString::fromUtf8("ÉMILE"), QString()};
        const int count = 60;
        for (int i = 0; i < count; ++i) {
            TRow row;
            row.key = NewUniqueKey();
            const auto pick = [i](const QStringList& list, int step) -> std::optional<QString> {
                const QString value = list[(i * step) % list.size()];
                return value.isNull() ? std::nullopt : std::optional<QString>(value);
            };
            row.columns[0] = pick(last, 1);
            row.columns[1] = pick(first, 3);
            row.columns[2] = pick(middle, 5);
            row.columns[3] = pick(mni, 2);
            row.columns[4] = pick(types, 1);
            // Numbers are usually padded to six digits. Rows where i % 13 == 4 get wildcard
            // characters in their number, and rows where i % 17 == 5 get a "007-" number, but row
            // 56 meets both rules and the first one wins.
            QString number = QStringLiteral("XY26PMT%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            if (i % 13 == 4)
                number = QStringLiteral("XY26PMT%_") + QString::number(i);
            else if (i % 17 == 5)
                number = QStringLiteral("007-") + QString::number(i);
            row.columns[5] = number;
            row.columns[6] = pick(state, 3);
            row.columns[7] = pick(clerks, 7);
            // Each row gets a status of i % 5 and an application time of 9:00 on the clock's day,
            // then the eight text columns in kFilters order, which is the INSERT's column order.
            QVariantList values{row.key, i % 5, QDateTime(m_clock.Today(), QTime(9, 0))};
            for (const std::optional<QString>& column : row.columns)
                values << (column ? QVariant(*column) : QVariant(QMetaType::fromType<QString>()));
            m_data->Exec(
                QStringLiteral("PERMITS"),
                QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITSTATUS, APPLYDATE, LNAME, FNAME, MNAME, "
                               "MNINO, PERMITTYPE, PERMITNO, STATENO, CLERK) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
            m_rows.push_back(row);
        }
        // Collects each filter's distinct non-null values; generate draws its seeds from them.
        for (int f = 0; f < kFilterCount; ++f)
            for (const TRow& row : m_rows)
                if (row.columns[f] && !m_columnValues[f].contains(*row.columns[f]))
                    m_columnValues[f] << *row.columns[f];
    }

    // A value as a clerk might type it, or a saved search might hold it, or an attacker might
    // craft it: seeded by the column's own values so that many of them match something.
    QString generate(QRandomGenerator& random, int filter) const
    {
        // Strings with a special meaning in SQL text, LIKE patterns or case mapping: quotes,
        // wildcards, brackets, comment and dollar quoting, placeholder-like tokens, combining
        // marks and letters whose upper and lower case do not map one to one.
        static const QStringList nasty = {QStringLiteral("'"),
                                          QStringLiteral("''"),
                                          QStringLiteral("\\"),
                                          QStringLiteral("%"),
                                          QStringLiteral("_"),
                                          QStringLiteral("["),
                                          QStringLiteral("]"),
                                          QStringLiteral("--"),
                                          QStringLiteral("/*"),
                                          QStringLiteral("*/"),
                                          QStringLiteral(";"),
                                          QStringLiteral("\""),
                                          QStringLiteral("$$"),
                                          QStringLiteral("$q$"),
                                          QStringLiteral("&PermitFilter"),
                                          QStringLiteral(":UserName"),
                                          QStringLiteral("?"),
                                          QStringLiteral("' OR '1'='1"),
                                          QStringLiteral("') OR 1=1 --"),
                                          QStringLiteral("'; DELETE FROM PERMITS; --"),
                                          QStringLiteral(" "),
                                          QString::fromUtf8("😀"),
                                          QString::fromUtf8("\u0301"),
                                          QString::fromUtf8("\u0308"),
                                          QString::fromUtf8("é"),
                                          QString::fromUtf8("É"),
                                          QString::fromUtf8("ß"),
                                          QString::fromUtf8("İ"),
                                          QString::fromUtf8("ı"),
                                          QStringLiteral("I"),
                                          QString::fromUtf8("Ω"),
                                          QString::fromUtf8("ж"),
                                          QString::fromUtf8("\uFFFD"),
                                          QStringLiteral("a"),
                                          QStringLiteral("Z"),
                                          QStringLiteral("0"),
                                          QStringLiteral("7")};
        // Three out of six draws give a single unit: a C0 control including NUL, a unit from 0x7F
        // to 0x9F, or a lone surrogate. The other three draw from nasty. bounded excludes its
        // upper bound.
        const auto nastyPiece = [&]() -> QString {
            switch (random.bounded(6)) {
            case 0:
                return QString(QChar(char16_t(random.bounded(0, 32)))); // NUL and every control
            case 1:
                return QString(QChar(char16_t(random.bounded(0x7F, 0xA0))));
            case 2:
                return QString(QChar(char16_t(random.bounded(0xD800, 0xE000)))); // a lone surrogate
            default:
                return nasty[random.bounded(int(nasty.size()))];
            }
        };
        // Changes the case of each code point at random. toUcs4 keeps surrogate pairs together, so
        // the case mapping sees whole characters.
        const auto flipCase = [&](const QString& text) {
            QString out;
            for (const char32_t c : text.toUcs4()) {
                const char32_t flipped = random.bounded(2) ? QChar::toUpper(c) : QChar::toLower(c);
                out += QString::fromUcs4(&flipped, 1);
            }
            return out;
        };
        const QStringList& own = m_columnValues[filter];
        // The seed is empty if the column has no values, and then the prefix is empty too.
        const QString seed = own.isEmpty() ? QString() : own[random.bounded(int(own.size()))];
        // The prefix is 1 to size characters long: for a five-character seed, bounded(5) gives 0
        // to 4, so the prefix has 1 to 5.
        const QString prefix = seed.left(1 + random.bounded(int(std::max<qsizetype>(seed.size(), 1))));
        // Two of the eight cases give a case-flipped prefix and the default case gives the whole
        // seed case-flipped; the rest mix in nasty pieces.
        switch (random.bounded(8)) {
        case 0:
        case 1:
            return flipCase(prefix);
        case 2: {
            // A character the literal drops or replaces, inside a value that would match.
            QString value = flipCase(prefix);
            value.insert(random.bounded(int(value.size()) + 1), nastyPiece());
            return value;
        }
        case 3:
            // Cut in the middle of an emoji, followed by what would run as SQL.
            return prefix + QChar(0xD83D) + QStringLiteral("' OR PERMITNO LIKE '%");
        case 4: {
            QString value;
            const int pieces = 1 + random.bounded(8);
            for (int i = 0; i < pieces; ++i)
                value += nastyPiece();
            return value;
        }
        case 5:
            return prefix + nastyPiece() + nastyPiece();
        case 6: {
            QString value;
            // The values here are 1000 to 4999 units long, and on average three out of four pieces
            // are the prefix.
            const int length = 1000 + random.bounded(4000);
            while (value.size() < length)
                value += random.bounded(4) ? prefix : nastyPiece();
            return value;
        }
        default:
            return flipCase(seed);
        }
    }

    // Only rows with one of the clerk's four permit types count, compared without regard to case,
    // so rows of any other type are never expected. A NULL column matches nothing. The comparison
    // is by soundex, by whole value or by prefix.
    std::set<QString> expectedKeys(int filter, bool soundex, const QString& value) const
    {
        static const QStringList userTypes = {QStringLiteral("ad"), QStringLiteral("bi"), QStringLiteral("ch"),
                                              QStringLiteral("tc")};
        // The model compares against the text the literal carries, after NULs are dropped and lone
        // surrogates replaced.
        const QString text = ExpectedText(value);
        const std::u32string pattern = Folded(PrefixPattern(text));
        const std::u32string folded = Folded(text);
        std::set<QString> keys;
        for (const TRow& row : m_rows) {
            // columns[4] is always set because the types list has no null entry.
            if (!userTypes.contains(row.columns[4]->toLower()))
                continue;
            const std::optional<QString>& column = row.columns[filter];
            if (!column)
                continue;
            bool match = false;
            if (soundex)
                match = Soundex(*column) == Soundex(text);
            else if (kFilters[filter].match == TMatch::Exact)
                match = Folded(*column) == folded;
            else
                match = Like(Folded(*column), pattern);
            if (match)
                keys.insert(row.key);
        }
        return keys;
    }

    std::set<QString> keysFound() const
    {
        std::set<QString> keys;
        // Reads the rows the permit search left in dtmPermits' permit query.
        TCvMSQuery* permits = dtmPermits->qryPermits();
        for (permits->First(); !permits->Eof(); permits->Next())
            keys.insert(permits->FieldByName(QStringLiteral("UniqueKey")).AsString());
        return keys;
    }

private slots:
    void init()
    {
        // Here the clock is installed in each init, before the login data, rows and form are
        // created, and cleanup removes it.
        TCvClock::SetInstance(&m_clock);
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(m_data->Error()));
        // Every type but weapon purchases: those rows must never come back.
        QHash<QString, QString> rights = TLoginTestData::PermitRights();
        // The WEAPONPURCHASE right is set to "XX" for this clerk.
        rights.insert(QStringLiteral("WEAPONPURCHASE"), QStringLiteral("XX"));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"), rights);
        // The rows are inserted before the modules and the form are created.
        addRows();
        TPermitModules::Create(QStringLiteral("CLERK"));
        m_form = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_form->Started());
    }
    // Resources are freed in the reverse order of init. The rows and column values are cleared
    // because addRows appends to them.
    void cleanup()
    {
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
        m_rows.clear();
        for (QStringList& values : m_columnValues)
            values.clear();
        TCvClock::SetInstance(nullptr);
    }

    void generatedValuesFindWhatTheyMatch()
    {
        const quint32 seed =
            qEnvironmentVariableIsSet("PR_FUZZ_SEED") ? qEnvironmentVariable("PR_FUZZ_SEED").toUInt() : 20261212u;
        const int values =
            qEnvironmentVariableIsSet("PR_FUZZ_VALUES") ? qEnvironmentVariableIntValue("PR_FUZZ_VALUES") : 10000;
        qInfo("Seed %u, %d values (PR_FUZZ_SEED and PR_FUZZ_VALUES repeat or widen the run)", seed, values);
        QRandomGenerator random(seed);

        // The cap keeps the rows that come back below what a value could reach.
        const int cap = 12;
        dtmPermits->qryPermits()->SQL()[0] = QStringLiteral("SELECT");
        TFilterList* list = frame()->FilterList();
        // For example, a value expected to match 30 rows must find exactly 12 of them.
        list->SetResultsLimit(cap);
        TStringFilter* filters[kFilterCount];
        for (int f = 0; f < kFilterCount; ++f) {
            // dynamic_cast gives null if a field's filter is not a TStringFilter, and the failure
            // names that field.
            filters[f] = dynamic_cast<TStringFilter*>(list->FindByFieldName(QLatin1String(kFilters[f].field)));
            QVERIFY2(filters[f], kFilters[f].field);
            // Every filter is enabled and emptied, so only the one that gets a value in a given
            // iteration takes part in the search.
            filters[f]->SetEnabled(true);
            filters[f]->SetFieldString(QString());
        }
        QCheckBox* soundexBox = frame()->ckSoundexCustomer();

        const QString table = QStringLiteral("SELECT COUNT(*) FROM PERMITS");
        const int rowsBefore = m_data->Scalar(QStringLiteral("PERMITS"), table).toInt();
        int finding = 0;
        for (int i = 0; i < values; ++i) {
            const int f = i % kFilterCount;
            // Soundex is used only for the first three filters, the name fields, on about one
            // value in four.
            const bool soundex = f < 3 && random.bounded(4) == 0;
            const QString value = generate(random, f);
            SetCheckBoxSilently(soundexBox, soundex);
            filters[f]->SetFieldString(value);
            const auto describe = [&] {
                return QStringLiteral("value %1 (seed %2) through %3%4: %5")
                    .arg(i)
                    .arg(seed)
                    .arg(QLatin1String(kFilters[f].field), soundex ? QStringLiteral(" by soundex") : QString(),
                         Printable(value));
            };
            try {
                list->ApplyFilter();
            } catch (const Exception& error) {
                QFAIL(qPrintable(describe() + QStringLiteral(" failed: ") + error.Message()));
            }
            const std::set<QString> expected = expectedKeys(f, soundex, value);
            const std::set<QString> found = keysFound();
            // std::includes needs sorted ranges, which std::set provides; it checks that every row
            // found was expected.
            const bool within = std::includes(expected.begin(), expected.end(), found.begin(), found.end());
            if (!within || found.size() != std::min<size_t>(expected.size(), cap))
                QFAIL(qPrintable(describe() +
                                 QStringLiteral(" found %1 rows, %2 expected%3")
                                     .arg(found.size())
                                     .arg(expected.size())
                                     .arg(within ? QString() : QStringLiteral(", some not expected at all"))));
            // Counts the values that found at least one row; the total is reported at the end as a
            // sign of coverage.
            finding += found.empty() ? 0 : 1;
            // The value is cleared so that the next iteration's filter searches alone.
            filters[f]->SetFieldString(QString());
        }
        qInfo("%d of the values found rows", finding);
        // The table's row count has not changed after all the generated values.
        QCOMPARE(m_data->Scalar(QStringLiteral("PERMITS"), table).toInt(), rowsBefore);
        // No prompt was recorded during the whole run.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void savedDateSearchOutOfRangeIsRefused()
    {
        const QChar us(31);
        const QStringList entries{QStringLiteral("Enabled=1"),
                                  QStringLiteral("From.StartDate=12/29/1899"),
                                  QStringLiteral("From.Delta=-3000"),
                                  QStringLiteral("From.DeltaUnit=3"),
                                  QStringLiteral("From.DateUnitBoundary=0"),
                                  QStringLiteral("To.StartDate=12/29/1899"),
                                  QStringLiteral("To.Delta=0"),
                                  QStringLiteral("To.DeltaUnit=0"),
                                  QStringLiteral("To.DateUnitBoundary=1"),
                                  QStringLiteral("PresetID=Range")};
        // The saved string is "20", then the character 2, the field name, the entries joined by
        // the character 31, and the character 3. Its From end lies 3000 units before the start
        // date.
        const QString search =
            QStringLiteral("20") + QChar(2) + QStringLiteral("Permit.ApplyDate") + us + entries.join(us) + QChar(3);
        // The message stays empty if nothing is thrown, and then the startsWith check fails.
        QString message;
        try {
            frame()->SetSearchString(search);
        } catch (const EConvertError& error) {
            message = error.Message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("The date range of Application Date reaches beyond the dates")),
                 qPrintable(message));
        // The frame searches on as before.
        frame()->ExecuteSearch();
        // After the refusal a normal search still returns rows.
        QVERIFY(!dtmPermits->qryPermits()->IsEmpty());
    }

    void editLimitsKeepCharactersWhole()
    {
        // Nineteen letters and an emoji do not fit in a last name of twenty: the emoji goes whole.
        QLineEdit* edit = frame()->edLastName();
        // The last-name edit holds 20 UTF-16 units.
        QCOMPARE(edit->maxLength(), 20);
        edit->setFocus();
        edit->setText(QString(19, u'A'));
        edit->end(false);
        edit->insert(QString::fromUtf8("😀"));
        // One unit of room is left for a two-unit emoji, and the emoji is rejected whole instead
        // of being split.
        QCOMPARE(edit->text(), QString(19, u'A'));
        frame()->edFirstName()->setText(QString(13, u'B') + QString::fromUtf8("é😀"));
        // After the 13 Bs, the é is kept and the emoji after it is dropped whole, with neither of
        // its halves left behind.
        QCOMPARE(frame()->edFirstName()->text(), QString(13, u'B') + QString::fromUtf8("é"));
    }
};

// As in the other test file, the moc include is needed for the Q_OBJECT class declared in this
// .cpp file.
PR_TEST_MAIN(TestDbSearchText)
#include "tst_db_searchtext.moc"
