/*
 * Builds the benchmark register in the database from SQL text: helpers turn a row number, passed
 * as an SQL expression, into names, dates and list entries, and Fill joins them into one INSERT
 * ... SELECT per table over a counting CTE. TFiller keeps one connection per catalog, picks
 * PostgreSQL or SQLite syntax, and drops and rebuilds non-unique indexes around each insert. Names
 * are pure functions of a number, so permits and MNI rows agree without lookups; plantHolders must
 * run after the PERMITS insert it rewrites.
 */
#include "BenchPermits.h"

#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "LoginTestData.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>

#include <utility>

namespace BenchPermits {
namespace {

// Fixed-width lists read with substr, the same on both back ends; padding is trimmed off.
const QString kBeginnings =
    QStringLiteral("SMIJOHWILBROJONGARMILDAVRODMARHERLOPGONANDTHOTAYMOOJACLEEPERWHIHARSANCLARAMLEWROBWALYOUALL"
                   "KINWRISCOTORNGUHILFLOGREADANELBAKHALRIVCAMMITCAREVATURCOLPAREDWSTEMORORTKELHOWRAYGABFISREY"
                   "CRUGOMMURCOODIACHENEAREEBELBARSULCOXWARBUTFOSRUSGRIWASBRYPRIOWEBENKENASHHUGGUTVASBURDEANAV"
                   "ELLFRELINSOTHAYMEYBOYSIMOLSPAT");
// Beginnings are three characters each and are read at 1 + k * 3, so this count may not exceed the
// three-letter pieces in kBeginnings, or substr gives empty beginnings.
constexpr int kBeginningCount = 100;
const QStringList kEndings{QStringLiteral("SON"), QStringLiteral("ER"),   QStringLiteral("MAN"), QStringLiteral("TON"),
                           QStringLiteral("LEY"), QStringLiteral("ES"),   QStringLiteral("IS"),  QStringLiteral("EN"),
                           QStringLiteral("INS"), QStringLiteral("LAND"), QStringLiteral("ELL"), QStringLiteral("OW"),
                           QStringLiteral("ARD"), QStringLiteral("ETT"),  QStringLiteral("ING"), QStringLiteral("Y"),
                           QStringLiteral("ERS"), QStringLiteral("FORD"), QStringLiteral("EZ"),  QStringLiteral("INE")};
const QStringList kFirstNames{
    QStringLiteral("JAMES"),   QStringLiteral("MARY"),      QStringLiteral("ROBERT"),  QStringLiteral("PATRICIA"),
    QStringLiteral("JOHN"),    QStringLiteral("JENNIFER"),  QStringLiteral("MICHAEL"), QStringLiteral("LINDA"),
    QStringLiteral("DAVID"),   QStringLiteral("ELIZABETH"), QStringLiteral("WILLIAM"), QStringLiteral("BARBARA"),
    QStringLiteral("RICHARD"), QStringLiteral("SUSAN"),     QStringLiteral("JOSEPH"),  QStringLiteral("JESSICA"),
    QStringLiteral("THOMAS"),  QStringLiteral("SARAH"),     QStringLiteral("CHARLES"), QStringLiteral("KAREN"),
    QStringLiteral("CARLOS"),  QStringLiteral("NANCY"),     QStringLiteral("DANIEL"),  QStringLiteral("LISA"),
    QStringLiteral("MATTHEW"), QStringLiteral("BETTY"),     QStringLiteral("ANTHONY"), QStringLiteral("SANDRA"),
    QStringLiteral("MARK"),    QStringLiteral("ASHLEY"),    QStringLiteral("DONALD"),  QStringLiteral("KIMBERLY"),
    QStringLiteral("STEVEN"),  QStringLiteral("DONNA"),     QStringLiteral("ANDREW"),  QStringLiteral("EMILY"),
    QStringLiteral("JOSÉ"),    QStringLiteral("MICHELLE"),  QStringLiteral("KEVIN"),   QStringLiteral("ANNE-MARIE")};
const QStringList kCommonLastNames{
    QStringLiteral("SMITH"),     QStringLiteral("JOHNSON"),  QStringLiteral("WILLIAMS"),  QStringLiteral("BROWN"),
    QStringLiteral("JONES"),     QStringLiteral("GARCIA"),   QStringLiteral("MILLER"),    QStringLiteral("DAVIS"),
    QStringLiteral("RODRIGUEZ"), QStringLiteral("MARTINEZ"), QStringLiteral("HERNANDEZ"), QStringLiteral("LOPEZ"),
    QStringLiteral("GONZALEZ"),  QStringLiteral("WILSON"),   QStringLiteral("ANDERSON"),  QStringLiteral("THOMAS"),
    QStringLiteral("TAYLOR"),    QStringLiteral("MOORE"),    QStringLiteral("JACKSON"),   QStringLiteral("MARTIN")};
const QStringList kBusinesses{QStringLiteral("YELLOW CHECKER CAB CO"), QStringLiteral("CITYWIDE TAXI"),
                              QStringLiteral("THE VELVET ROOM"),       QStringLiteral("CLUB O'HARA"),
                              QStringLiteral("LONE STAR LIMOUSINE"),   QStringLiteral("MIDNIGHT LOUNGE")};

// One of `values` chosen by the SQL expression `index` (0-based), as substr of a padded list.
QString pick(const QStringList& values, const QString& index)
{
    // Values are padded to the longest, so entry k starts at 1 + k * width: for kEndings the width
    // is 4 and index 2 reads substr(list, 9, 4), "MAN " before rtrim. Quoting follows padding, so
    // a quote as in "CLUB O'HARA" leaves the offsets unchanged.
    int width = 0;
    for (const QString& value : values)
        width = qMax(width, int(value.size()));
    QString list;
    for (const QString& value : values)
        list += value.leftJustified(width);
    return QStringLiteral("rtrim(substr(%1, 1 + (%2) * %3, %3))")
        .arg(TCvSqlDialect::QuotedString(list), index)
        .arg(width);
}

// A last name of the spread register: one of a hundred beginnings and an ending, a few in lower
// case, with a quote or a letter beyond ASCII, or missing.
QString spreadLastName(const QString& n)
{
    // The beginning changes every third number and the ending every 300th: n = 4 takes beginning 1
    // and ending 0, "SON".
    const QString built = QStringLiteral("substr('%1', 1 + ((%2) / 3 % %3) * 3, 3) || %4")
                              .arg(kBeginnings, n)
                              .arg(kBeginningCount)
                              .arg(pick(kEndings, QStringLiteral("(%1) / 300 % %2").arg(n).arg(kEndings.size())));
    // The first matching branch wins: n = 999 is NULL though 999 % 997 = 2, n = 1000 gives
    // 'O''NEIL' as 1000 % 997 = 3, and n = 51 gives the built name in lower case.
    return QStringLiteral("CASE WHEN (%1) % 1000 = 999 THEN NULL "
                          "WHEN (%1) % 997 = 3 THEN 'O''NEIL' "
                          "WHEN (%1) % 997 = 5 THEN 'MÜLLER' "
                          "WHEN (%1) % 997 = 7 THEN 'İNCE' "
                          "WHEN (%1) % 50 = 1 THEN lower(%2) ELSE %2 END")
        .arg(n, built);
}

// A last name of the repeating register: a common name, alone for a third of the rows, else
// followed by one of 5,000 numbers; one in a hundred blank, one in a hundred missing.
QString repeatingLastName(const QString& n)
{
    const QString common = pick(kCommonLastNames, QStringLiteral("(%1) % %2").arg(n).arg(kCommonLastNames.size()));
    // The NULL and blank cases are tested before the third, so n = 99 is NULL though 99 % 3 = 0. n
    // = 7 picks common name 7 % 20 = 7, "DAVIS", and as 7 % 3 is 1 appends 7 % 5000: "DAVIS7".
    return QStringLiteral("CASE WHEN (%1) % 100 = 99 THEN NULL WHEN (%1) % 100 = 98 THEN '' "
                          "WHEN (%1) % 3 = 0 THEN %2 ELSE %2 || ((%1) % 5000) END")
        .arg(n, common);
}

// The name columns (last, first, middle, title) of the person or holder numbered by the SQL
// expression `n`; the same number gives the same name in every table.
QStringList names(const QString& n, TLastNames lastNames)
{
    const QString last = lastNames == TLastNames::lnRepeating ? repeatingLastName(n) : spreadLastName(n);
    // The first name changes every seventh number: n = 20 takes name 20 / 7 % 40 = 2, "ROBERT".
    const QString first = pick(kFirstNames, QStringLiteral("(%1) / 7 % %2").arg(n).arg(kFirstNames.size()));
    // A third of the rows (n % 3 = 0) have no middle initial; the others take letter n % 26, so n
    // = 1 gives "B".
    const QString middle =
        QStringLiteral(
            "CASE WHEN (%1) % 3 = 0 THEN NULL ELSE substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', 1 + (%1) % 26, 1) END")
            .arg(n);
    // Only n % 20 = 1, 2 or 3 carry a title, three rows in twenty.
    const QString title =
        QStringLiteral("CASE (%1) % 20 WHEN 1 THEN 'JR' WHEN 2 THEN 'SR' WHEN 3 THEN 'III' ELSE NULL END").arg(n);
    return {last, first, middle, title};
}

// One connection per suite database, without the command timeout: a million rows take longer
// than a clerk's statement may.
class TFiller
{
public:
    explicit TFiller(TLoginTestData& data) : m_data(data) {}

    // The back end is read from the PERMITS connection, opening it if needed, and is taken to be
    // the same for every catalog.
    bool IsPostgreSQL() { return Connection(QStringLiteral("PERMITS")).Dialect().IsPostgreSQL(); }

    // `count` numbers i = 0 .. count - 1 for INSERT ... SELECT ... FROM n.
    QString Numbers(int count)
    {
        // Both forms yield i = 0 .. count - 1, so count = 3 gives 0, 1, 2; callers pass a count of
        // at least 1.
        if (IsPostgreSQL())
            return QStringLiteral("WITH n(i) AS (SELECT generate_series(0, %1)) ").arg(count - 1);
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(count - 1);
    }

    // A date-time column's value `days` (an SQL expression) after 1 January 2019, at `time` (hh:mm).
    QString Day(const QString& days, const QString& time)
    {
        // QString::arg replaces only %1 and %2, so strftime's %Y, %m and %d reach SQLite
        // untouched; days = 14 at 00:00 gives 2019-01-15T00:00:00.000.
        if (IsPostgreSQL())
            return QStringLiteral("TIMESTAMP '2019-01-01 %1:00' + (%2) * INTERVAL '1 day'").arg(time, days);
        return QStringLiteral("strftime('%Y-%m-%dT%1:00.000', '2019-01-01', '+' || (%2) || ' days')").arg(time, days);
    }

    // Rows of `table` inserted by `insert`: its secondary indexes are dropped first and
    // built again afterwards, which sorts once instead of updating every index row by row.
    void Insert(const QString& catalog, const QString& table, const QString& insert)
    {
        // Unique indexes stay, so duplicate keys still fail during the insert. SQLite's own
        // constraint indexes have NULL sql and are left out; PostgreSQL stores unquoted table
        // names in lower case, hence lower().
        QSqlDatabase& db = Connection(catalog).Db();
        const QString indexes =
            IsPostgreSQL()
                ? QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                 "AND tablename = lower('%1') AND indexdef NOT LIKE 'CREATE UNIQUE%'")
                : QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1' "
                                 "AND sql IS NOT NULL AND sql NOT LIKE 'CREATE UNIQUE%'");
        QSqlQuery query(db);
        run(query, indexes.arg(table));
        // The definitions are read in full before any DROP, since the same query object is reused
        // and `finish` releases the listing's result set first.
        QList<std::pair<QString, QString>> definitions;
        while (query.next())
            definitions.append({query.value(0).toString(), query.value(1).toString()});
        query.finish();
        for (const auto& [name, definition] : definitions)
            run(query, QStringLiteral("DROP INDEX ") + name);
        // The insert runs with only unique indexes present; each dropped index is then re-created
        // from its stored text and ANALYZE refreshes the statistics.
        run(query, insert);
        for (const auto& [name, definition] : definitions)
            run(query, definition);
        run(query, QStringLiteral("ANALYZE ") + table);
    }

    // One statement on `catalog`'s connection.
    void Run(const QString& catalog, const QString& sql)
    {
        QSqlQuery query(Connection(catalog).Db());
        run(query, sql);
    }

private:
    TCvSQLDatabase& Connection(const QString& catalog)
    {
        // operator[] makes an empty slot for a new catalog, which is filled and connected once;
        // later calls return the same connection.
        std::unique_ptr<TCvSQLDatabase>& connection = m_connections[catalog];
        if (!connection) {
            connection = std::make_unique<TCvSQLDatabase>();
            connection->SetConnectString(m_data.Database().ConnectionString(catalog) +
                                         QStringLiteral(";Command Timeout=0"));
            connection->Connect();
            if (connection->Dialect().IsPostgreSQL()) {
                QSqlQuery settings(connection->Db());
                // maintenance_work_mem is the memory PostgreSQL gives CREATE INDEX, which Insert
                // runs when it rebuilds indexes.
                run(settings, QStringLiteral("SET maintenance_work_mem = '256MB'"));
            }
        }
        return *connection;
    }

    static void run(QSqlQuery& query, const QString& sql)
    {
        // A failed statement raises EDatabaseError with the driver's message and the first 300
        // characters of the SQL.
        if (!query.exec(sql))
            throw EDatabaseError(query.lastError().text() + QStringLiteral("\n") + sql.left(300));
    }

    TLoginTestData& m_data;
    std::map<QString, std::unique_ptr<TCvSQLDatabase>> m_connections;
};

// The planted holders' permits replace own-name permits (i % 4 = 0: no person of the name index),
// evenly spread, so the register keeps its size and, but for these few, its names.
void plantHolders(TFiller& filler, int count)
{
    // Two holders of eight permits give 16 slots; the step is rounded down to a multiple of 4 so
    // each slot has i % 4 = 0, an own-name permit. At 1,000,000 permits the step is 1000000 / 16 /
    // 4 * 4 = 62500: holder 0 takes BP0 .. BP437500, holder 1 BP500000 .. BP937500; at 10,000 it
    // is 624.
    const int planted = int(PlantedHolders().size()) * kPlantedPermits;
    const int step = qMax(4, count / planted / 4 * 4);
    for (int holder = 0; holder < PlantedHolders().size(); ++holder) {
        QStringList keys;
        for (int k = 0; k < kPlantedPermits; ++k) {
            const int i = (holder * kPlantedPermits + k) * step;
            // Small registers run out of slots: at 20 permits the step is 4, holder 0 gets BP0 ..
            // BP16 and holder 1 none, so its update is skipped.
            if (i < count)
                keys << QStringLiteral("'BP%1'").arg(i);
        }
        if (keys.isEmpty())
            continue;
        const PlantedHolder& name = PlantedHolders().at(holder);
        // Only the name columns change; MNINO stays NULL as for any own-name permit, so the
        // planted names appear nowhere in MNI.
        filler.Run(QStringLiteral("PERMITS"),
                   QStringLiteral("UPDATE PERMITS SET LNAME = %1, FNAME = %2, MNAME = NULL, TITLE = NULL "
                                  "WHERE UNIQUEKEY IN (%3)")
                       .arg(TCvSqlDialect::QuotedString(name.LastName), TCvSqlDialect::QuotedString(name.FirstName),
                            keys.join(QStringLiteral(", "))));
    }
}

} // namespace

const QList<PlantedHolder>& PlantedHolders()
{
    // No generated last name begins with QUI.
    static const QList<PlantedHolder> holders{{QStringLiteral("QUILLFEATHER"), QStringLiteral("HAROLD")},
                                              {QStringLiteral("QUILLFEATHER"), QStringLiteral("EDITH")}};
    return holders;
}

int Persons(int count)
{
    // Half the permits, at least one, so i % Persons(count) never divides by zero: 1 permit gives
    // 1 person, 10,001 give 5,000.
    return qMax(1, count / 2);
}

void Fill(TLoginTestData& data, int count, TLastNames lastNames)
{
    // Zero or negative counts lay out and print nothing.
    if (count <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    TFiller filler(data);
    const int persons = Persons(count);
    const QString person = QStringLiteral("i % %1").arg(persons);
    // Three in four permits are a person's of the name index, with that person's name.
    const QString ownName = QStringLiteral("i % 4 = 0");
    // Own-name holders are numbered i + persons, past every person number 0 .. persons - 1, so no
    // index person shares their number; a person's permits use the same expression as that
    // person's MNI row.
    const QStringList holder = names(QStringLiteral("i + %1").arg(persons), lastNames);
    const QStringList personName = names(person, lastNames);
    QStringList nameColumns;
    for (int k = 0; k < holder.size(); ++k)
        nameColumns.append(QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(ownName, holder[k], personName[k]));
    // Dates repeat every 2,500 days: entry at 09:15, application the same day, issue 14 days and
    // expiry 744 days later.
    const QString day = QStringLiteral("i % 2500");
    // The first arg call fills %1 to %9 and the second the remaining %10 with the title column.
    const QString permits =
        filler.Numbers(count) +
        QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, DATEENTERED, APPLYDATE, "
                       "ISSUEDATE, EXPIREDATE, NoExpiration, CLERK, MNINO, LNAME, FNAME, MNAME, TITLE, STATENO, "
                       "AGENCYNO, COMMENTS, hteREGKEY) SELECT 'BP' || i, 'XY26PMT' || (1000000 + i), "
                       "CASE i % 5 WHEN 0 THEN 'AD' WHEN 1 THEN 'BI' WHEN 2 THEN 'CH' WHEN 3 THEN 'TC' ELSE 'WP' END, "
                       "(i / 5) % 5, %1, %2, %3, %4, 0, "
                       "CASE i % 3 WHEN 0 THEN 'CLERK' WHEN 1 THEN 'ADMIN' ELSE 'JDOE' END, "
                       "CASE WHEN %5 THEN NULL ELSE 'MNI' || (%6) END, %7, %8, %9, %10, "
                       "'ST' || (1000000 + i), 'AG' || (1000000 + i), "
                       "CASE WHEN i % 10 = 0 THEN 'Renewal pending the background check.' ELSE NULL END, i FROM n")
            .arg(filler.Day(day, QStringLiteral("09:15")), filler.Day(day, QStringLiteral("00:00")),
                 filler.Day(day + QStringLiteral(" + 14"), QStringLiteral("00:00")),
                 filler.Day(day + QStringLiteral(" + 744"), QStringLiteral("00:00")), ownName, person, nameColumns[0],
                 nameColumns[1], nameColumns[2])
            .arg(nameColumns[3]);
    // The register goes in first; plantHolders then rewrites some of its rows, so the two must
    // keep this order.
    filler.Insert(QStringLiteral("PERMITS"), QStringLiteral("PERMITS"), permits);
    plantHolders(filler, count);
    // The businesses of the adult-entertainment and taxicab permits.
    const QString business = pick(kBusinesses, QStringLiteral("i / 5 % %1").arg(kBusinesses.size()));
    // Types 0 and 3 are the positions of AD and TC in the i % 5 CASE of PERMITS, so each row's
    // PermitKey names a permit of that type; the business changes every five numbers, cycling over
    // six names.
    for (const auto& [table, type] :
         {std::pair{QStringLiteral("ADULTENT"), 0}, std::pair{QStringLiteral("TAXICABS"), 3}})
        filler.Insert(
            QStringLiteral("PERMITS"), table,
            filler.Numbers(count) +
                QStringLiteral("INSERT INTO %1 (UNIQUEKEY, PermitNo, PermitKey, EmployerName) "
                               "SELECT 'BD' || i, 'XY26PMT' || (1000000 + i), 'BP' || i, %2 FROM n WHERE i % 5 = %3")
                    .arg(table, business)
                    .arg(type));

    // names(i) for i = 0 .. persons - 1 is the same expression as personName, so a person's
    // permits carry exactly the MNI row's name.
    const QStringList indexName = names(QStringLiteral("i"), lastNames);
    filler.Insert(QStringLiteral("MNI"), QStringLiteral("MNI"),
                  filler.Numbers(persons) +
                      QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE) "
                                     "SELECT 'BM' || i, 'MNI' || i, %1 FROM n")
                          .arg(indexName.join(QStringLiteral(", "))));
    // Only even persons get a phone; MNI_ADD's FKPHONENUM below names 'BT' || i for exactly those
    // and is NULL otherwise.
    filler.Insert(QStringLiteral("MNI"), QStringLiteral("MNI_PHONE"),
                  filler.Numbers(persons) +
                      QStringLiteral("INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE) "
                                     "SELECT 'BT' || i, 'MNI' || i, '(555) 01' || (i % 10) || '-' || (1000 + i % 9000) "
                                     "FROM n WHERE i % 2 = 0"));
    filler.Insert(QStringLiteral("MNI"), QStringLiteral("MNI_ADD"),
                  filler.Numbers(persons) +
                      QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, STREET, CITY, STATE, ZIP, "
                                     "FKPHONENUM, CURRENTADD) SELECT 'BA' || i, 'MNI' || i, '' || (100 + i % 9800), "
                                     "%1, 'SPRINGFIELD', 'TX', '7500' || (i % 10), "
                                     "CASE WHEN i % 2 = 0 THEN 'BT' || i ELSE NULL END, 1 FROM n")
                          .arg(pick({QStringLiteral("MAIN ST"), QStringLiteral("OAK AVE"),
                                     QStringLiteral("MARTIN LUTHER KING JR BLVD"), QStringLiteral("O'CONNOR RD"),
                                     QStringLiteral("MAIN \"A\" ST"), QStringLiteral("PECAN LN")},
                                    QStringLiteral("i % 6"))));
    std::printf("laid out %d permits and %d persons in %.1f s\n", count, persons, clock.elapsed() / 1000.0);
    std::fflush(stdout);
}

} // namespace BenchPermits
