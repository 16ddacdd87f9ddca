/*
 * Generates the demo permit data. It reads the primary agency, clerks, vehicle colours, businesses
 * and name-index persons from the other demo databases. It then builds kPermitCount permits in
 * memory from a seeded random generator and numbers them per year in order of entry. In one
 * transaction on the PERMITS database it writes the lookup tables first, because the permit rows
 * refer to their generated keys, and then writes each permit with its type's detail row and
 * occasional renewals, notes and reprints. A second transaction on the CFG database stores the
 * last sequence used in each year.
 */
#include "SuiteDemoData.h"

#include "_stdlib.h"
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <QDate>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <tuple>

// The demo permits: well over a thousand, of all five types and statuses, spread over the last four
// years relative to today. Most belong to persons of the demo name index when it has any; the rest
// carry their holder's name only (no MNI number), among them names with quotes, in mixed case and
// missing. Business links, clerks and bicycle colours come from the other demo databases where
// they hold rows, and are left empty where they do not.

namespace {
// Number of PERMITS rows generated; each one also gets exactly one detail row in the table of its
// type.
const int kPermitCount = 1200;

// One prepared INSERT, run once per row.
class TRowWriter
{
public:
    // Builds "INSERT INTO table (a, b, c) VALUES (?, ?, ?)" with one positional mark per column
    // and prepares it once, so every Write reuses the same statement. A failed prepare, such as an
    // unknown table or column, throws EDatabaseError before any row is written.
    TRowWriter(QSqlDatabase& db, const QString& table, const QStringList& columns) : m_query(db)
    {
        // columns.size() copies of "?"; for example, three columns give "?, ?, ?" once joined.
        const QStringList marks(columns.size(), QStringLiteral("?"));
        if (!m_query.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                             columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                             marks.join(QStringLiteral(", ")) + QLatin1Char(')')))
            throw EDatabaseError(m_query.lastError().text());
    }
    // Binds values by position, so the list must follow the constructor's column order exactly.
    // Each failed exec throws EDatabaseError, which stops the whole fill before its transaction
    // commits.
    void Write(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec())
            throw EDatabaseError(m_query.lastError().text());
    }

private:
    // Prepared once in the constructor and kept for the writer's lifetime.
    QSqlQuery m_query;
};

// The rows of a query on another demo database; none when it has no such table yet.
QList<QVariantList> readRows(const QString& connectionString, const QString& sql)
{
    // Every source read goes through here, so a missing database or table yields an empty list
    // instead of an error.
    QList<QVariantList> rows;
    try {
        TCvSQLDatabase db;
        db.SetConnectString(connectionString);
        QSqlQuery query(db.Db());
        // A failing SELECT, for example on a table not created yet, gives no rows rather than
        // throwing.
        if (!query.exec(sql))
            return rows;
        while (query.next()) {
            QVariantList row;
            // Copies every column in SELECT order, so callers index the values by their position
            // in the query.
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
    } catch (const EDatabaseError&) {
        // Drops any rows read before the error, so a partial result never reaches the caller.
        rows.clear();
    }
    return rows;
}

// Goes through TCvSqlDialect so every date column is written in the database's own form.
QVariant date(const QDate& value)
{
    return TCvSqlDialect::ToDatabase(value);
}

QVariant dateTime(const QDateTime& value)
{
    // Same conversion as date(), for timestamp columns.
    return TCvSqlDialect::ToDatabase(value);
}

// Kept as a positional list so that name-index rows and generated rows share one shape and can be
// appended straight into the permit row. Index 0 is the name-index number for linked holders and
// null for unlinked ones.
struct THolder
{
    // MNINO, LNAME, FNAME, MNAME, TITLE, StreetNum, StreetDir, Street, AptLot, City, State, Zip,
    // Phone, County, Longitude, Latitude: the PERMITS columns a holder fills.
    QVariantList Values;
};

// MbiNo stays null for the fixed fallback businesses, so detail rows built from them carry a name
// but no business number.
struct TBusiness
{
    QVariant MbiNo;
    QString Name;
};

// Holders not in the name index, chosen to exercise sorting, searching and quoting.
QList<THolder> unlinkedHolders(QRandomGenerator& random)
{
    // One null QVariant, reused for every absent field below.
    const QVariant null;
    struct Name
    {
        QVariant last, first, middle, title;
    };
    // Thirteen fixed names with apostrophes, hyphens, lower and mixed case, multi-word surnames
    // and suffixes. They include entries without a last name, without a first name, and without
    // either.
    QList<Name> names = {
        {QStringLiteral("O'BRIEN"), QStringLiteral("PATRICK"), QStringLiteral("SEAN"), null},
        {QStringLiteral("O'Brien"), QStringLiteral("Siobhan"), null, null},
        {QStringLiteral("D'ANGELO"), QStringLiteral("MARIA"), QStringLiteral("T"), null},
        {QStringLiteral("McDonald"), QStringLiteral("Ronald"), QStringLiteral("J"), QStringLiteral("JR")},
        {QStringLiteral("van der Berg"), QStringLiteral("Anke"), null, null},
        {QStringLiteral("smith"), QStringLiteral("john"), QStringLiteral("a"), null},
        {QStringLiteral("O'NEIL-SMITH"), QStringLiteral("KATHLEEN"), null, null},
        {QStringLiteral("DE LA CRUZ"), QStringLiteral("JOSE"), QStringLiteral("LUIS"), QStringLiteral("SR")},
        {QStringLiteral("N'DIAYE"), QStringLiteral("AMINATA"), null, null},
        {QStringLiteral("LeBlanc"), QStringLiteral("Rene"), QStringLiteral("Marc"), QStringLiteral("III")},
        {null, QStringLiteral("CHER"), null, null},
        {QStringLiteral("PRINCE"), null, null, null},
        {null, null, null, null},
    };
    const QStringList lasts = {QStringLiteral("JOHNSON"),   QStringLiteral("WILLIAMS"),  QStringLiteral("BROWN"),
                               QStringLiteral("JONES"),     QStringLiteral("GARCIA"),    QStringLiteral("MILLER"),
                               QStringLiteral("DAVIS"),     QStringLiteral("RODRIGUEZ"), QStringLiteral("MARTINEZ"),
                               QStringLiteral("HERNANDEZ"), QStringLiteral("LOPEZ"),     QStringLiteral("WILSON"),
                               QStringLiteral("ANDERSON"),  QStringLiteral("THOMAS"),    QStringLiteral("TAYLOR"),
                               QStringLiteral("MOORE"),     QStringLiteral("JACKSON"),   QStringLiteral("MARTIN"),
                               QStringLiteral("Lee"),       QStringLiteral("Nguyen"),    QStringLiteral("WHITE")};
    const QStringList firsts = {QStringLiteral("JAMES"),    QStringLiteral("MARY"),      QStringLiteral("ROBERT"),
                                QStringLiteral("PATRICIA"), QStringLiteral("MICHAEL"),   QStringLiteral("LINDA"),
                                QStringLiteral("DAVID"),    QStringLiteral("ELIZABETH"), QStringLiteral("WILLIAM"),
                                QStringLiteral("BARBARA"),  QStringLiteral("Da'Shawn"),  QStringLiteral("ANNE-MARIE")};
    // Adds 60 random combinations. The middle initial is null about one time in three and JR is
    // set about one time in twelve. Together with the thirteen fixed names this gives 73 unlinked
    // holders, so pick(unlinked) always has a list to draw from.
    for (int i = 0; i < 60; ++i)
        names.append({lasts.at(random.bounded(lasts.size())), firsts.at(random.bounded(firsts.size())),
                      random.bounded(3) == 0 ? null : QVariant(QString(QChar(u'A' + random.bounded(26)))),
                      random.bounded(12) == 0 ? QVariant(QStringLiteral("JR")) : null});

    const QStringList streets = {QStringLiteral("MAIN ST"),     QStringLiteral("OAK AVE"),
                                 QStringLiteral("ELM ST"),      QStringLiteral("MARTIN LUTHER KING JR BLVD"),
                                 QStringLiteral("O'CONNOR RD"), QStringLiteral("LAKESHORE DR"),
                                 QStringLiteral("PECAN LN")};
    QList<THolder> holders;
    for (const Name& name : names) {
        // About one holder in ten is unhoused. Those holders have every address field and both
        // coordinates null, but still get a phone number on two draws in three and the county
        // DEMO.
        const bool housed = random.bounded(10) != 0;
        const QVariant street = housed ? QVariant(streets.at(random.bounded(streets.size()))) : null;
        // Sixteen values in THolder order, with index 0 null because these holders have no
        // name-index number. House numbers run from 100 to 9899 and ZIPs from 75000 to 75009. The
        // direction N appears on a quarter of addresses and an apartment 1 to 40 on a sixth. The
        // offsets of 0 to 0.0999 are added to base coordinates of -96.80 and 32.78.
        holders.append(
            {{null, name.last, name.first, name.middle, name.title,
              housed ? QVariant(QString::number(100 + random.bounded(9800))) : null,
              housed && random.bounded(4) == 0 ? QVariant(QStringLiteral("N")) : null, street,
              housed && random.bounded(6) == 0 ? QVariant(QStringLiteral("APT %1").arg(1 + random.bounded(40))) : null,
              housed ? QVariant(QStringLiteral("SPRINGFIELD")) : null, housed ? QVariant(QStringLiteral("TX")) : null,
              housed ? QVariant(QStringLiteral("7500%1").arg(random.bounded(10))) : null,
              random.bounded(3) == 0
                  ? null
                  : QVariant(QStringLiteral("(555) 01%1-%2").arg(random.bounded(10)).arg(1000 + random.bounded(9000))),
              QStringLiteral("DEMO"), housed ? QVariant(-96.80 + random.bounded(1000) / 10000.0) : null,
              housed ? QVariant(32.78 + random.bounded(1000) / 10000.0) : null}});
    }
    return holders;
}

// The year a person of the name index was numbered in, from the number's two-digit year; 0 for a
// number of another form.
int numberedIn(const THolder& holder)
{
    // Treats the holder's first value as a report number and lets SplitReportNumber take out its
    // two-digit year. A number that does not split returns 0, so that person qualifies for permits
    // of every entry year in FillPermits.
    QString prefix, year, typeCode, sequence;
    if (!SplitReportNumber(holder.Values.value(0).toString(), prefix, year, typeCode, sequence))
        return 0;
    // The two digits are read as a year in the 2000s; for example, "19" gives 2019.
    return 2000 + year.toInt();
}

// Persons of the demo name index with their current address.
QList<THolder> linkedHolders(const QString& mniConnection)
{
    QList<THolder> holders;
    QStringList seen;
    // The SELECT lists its columns in THolder order, so each row becomes a holder unchanged. The
    // LEFT JOINs keep persons without a current address or phone, leaving those values null.
    // Ordering by ECSOID keeps the holder list in a fixed order for the seeded picks.
    const QList<QVariantList> rows = readRows(
        mniConnection,
        QStringLiteral(
            "SELECT M.ECSOID, M.LNAME, M.FNAME, M.MNAME, M.TITLE, A.HOUSENU, A.QUAD, A.STREET, A.HOUSESU, A.CITY, "
            "A.STATE, A.ZIP, P.PHONE, A.COUNTY, A.LONGITUDE, A.LATITUDE FROM MNI M "
            "LEFT JOIN MNI_ADD A ON A.ECSOID = M.ECSOID AND A.CURRENTADD = 1 "
            "LEFT JOIN MNI_PHONE P ON P.UNIQUEKEY = A.FKPHONENUM ORDER BY M.ECSOID"));
    for (const QVariantList& row : rows) {
        const QString id = row.value(0).toString();
        // Rows with an empty ID are skipped as well.
        if (id.isEmpty() || seen.contains(id))
            continue; // a person with two current addresses counts once
        // For a person with several current addresses, the row the database returns first is the
        // one kept.
        seen.append(id);
        holders.append({row});
    }
    return holders;
}

QList<TBusiness> businesses(const QString& mbiConnection)
{
    QList<TBusiness> list;
    // Only businesses that have a name, in ECSOBID order, each kept with its number for the detail
    // rows' MBINo column.
    for (const QVariantList& row :
         readRows(mbiConnection, QStringLiteral("SELECT ECSOBID, BUSINESS FROM MBI "
                                                "WHERE BUSINESS IS NOT NULL ORDER BY ECSOBID")))
        list.append({row.value(0), row.value(1).toString()});
    // With no business rows, or no readable MBI database, fixed names without numbers are used
    // instead. This way pick(companies) always has something to return.
    if (list.isEmpty())
        for (const char* name : {"YELLOW CHECKER CAB CO", "CITYWIDE TAXI", "THE VELVET ROOM", "CLUB O'HARA",
                                 "SPOKES & PEDALS BIKE SHOP", "BIG SKY OUTFITTERS", "LONE STAR ARMS", "ACME SECURITY"})
            list.append({QVariant(), QString::fromLatin1(name)});
    return list;
}

// The first column of each row as text, such as clerk PERNOs or colour codes. No rows give an
// empty list, which clerk() and colour() then turn into null.
QStringList column(const QList<QVariantList>& rows)
{
    QStringList values;
    for (const QVariantList& row : rows)
        values.append(row.value(0).toString());
    return values;
}

// One generated permit before it is written. An invalid date means the value is not set. Issued is
// set only for issued, revoked and expired permits, and Expires also stays invalid for bicycles
// that never expire. NoExpiration ends up as 0, 1 or null.
struct TPermit
{
    QString Type;
    int Status = 0;
    QDate Entered;
    QDate Issued;
    QDate Expires;
    QVariant NoExpiration;
    // Points into FillPermits' linked or unlinked list; both lists are left unchanged while the
    // permits are built and written.
    const THolder* Holder = nullptr;
    QString Key;
    QString Number;
};

// How long a permit of the type runs once issued; an invalid date when it never expires.
QDate expiryOf(const QString& type, const QDate& issued)
{
    // CH permits run five years from issue; for example, a permit issued today expires on this day
    // five years from now.
    if (type == QLatin1String("CH"))
        return issued.addYears(5);
    // BI permits get an invalid date, which is later written as a null EXPIREDATE.
    if (type == QLatin1String("BI"))
        return QDate();
    // Every other type runs one year.
    return issued.addYears(1);
}
} // namespace

void TSuiteDemoData::FillPermits() const
{
    // Only the primary agency must exist. Every other source may be empty, and its columns are
    // then left null or filled with fixed values.
    const TSuiteInstallation installation(m_base);
    // With a fixed seed, the same source rows and the same today produce the same sequence of
    // draws and so the same permits. Adding, removing or reordering any random.bounded call shifts
    // every value drawn after it.
    QRandomGenerator random(20261212);
    // All generated dates count back or forward from this day, so the spread moves with the day
    // the fill runs.
    const QDate today = TCvClock::Instance().Today();
    const QVariant null;

    // PRIMARY is quoted because it is an SQL keyword. If several rows are flagged, the first one
    // returned is used.
    const QList<QVariantList> agencies =
        readRows(installation.ConnectionString(QStringLiteral("CFG")),
                 QStringLiteral("SELECT ORG_ABBREV, ORG FROM CFGAGNCY WHERE \"PRIMARY\" = 1"));
    // Without an agency there is no prefix for permit numbers, so the fill stops here before
    // anything is written.
    if (agencies.isEmpty())
        throw EDatabaseError(QStringLiteral("The demo permits need the primary agency."));
    // Trimmed and upper-cased because it starts every permit number and is also written to
    // PERMITCONFIG, AGENCYNO, OCA and CfgNextNumber.
    const QString agency = agencies.first().value(0).toString().trimmed().toUpper();
    const QString agencyName = agencies.first().value(1).toString();
    // Visible employees that are not apparatus; their PERNOs fill the clerk, approver, author and
    // modifier columns.
    const QStringList clerks =
        column(readRows(installation.ConnectionString(QStringLiteral("EMPMAST")),
                        QStringLiteral("SELECT PERNO FROM EMPMAST WHERE HIDE = 0 AND ISAPPARATUS = 0 ORDER BY PERNO")));
    const QStringList colours = column(readRows(installation.ConnectionString(QStringLiteral("CFG")),
                                                QStringLiteral("SELECT CODE FROM VEHCLR ORDER BY CODE")));
    const QList<TBusiness> companies = businesses(installation.ConnectionString(QStringLiteral("MBI")));
    // Reading the name index draws no random values. unlinkedHolders is therefore the first
    // consumer of the seeded sequence.
    const QList<THolder> linked = linkedHolders(installation.ConnectionString(QStringLiteral("MNI")));
    const QList<THolder> unlinked = unlinkedHolders(random);
    // linkedYears[h] holds the numbering year of linked[h], computed once here instead of once per
    // permit.
    QList<int> linkedYears;
    for (const THolder& holder : linked)
        linkedYears.append(numberedIn(holder));

    // Returns a reference to a uniformly chosen element, so the list must not be empty. Because
    // decltype(list.at(0)) is a reference type, &pick(unlinked) is the address of the stored
    // holder itself.
    const auto pick = [&random](const auto& list) -> decltype(list.at(0)) {
        return list.at(random.bounded(list.size()));
    };
    // Null when no clerks were read; otherwise each call draws a new clerk, so the columns of one
    // row can name different clerks.
    const auto clerk = [&]() { return clerks.isEmpty() ? null : QVariant(pick(clerks)); };
    const auto colour = [&]() { return colours.isEmpty() ? null : QVariant(pick(colours)); };
    // bounded(100) returns 0..99, so chance(5) succeeds on 0 to 4, which is five draws in a
    // hundred.
    const auto chance = [&random](int percent) { return static_cast<int>(random.bounded(100)) < percent; };

    // The permits themselves, first in memory so that numbers follow the date of entry.
    QList<TPermit> permits;
    // typeWeights matches this list, and statusWeights matches status codes 0 to 4. Each weight
    // array sums to 100, the range of the roll.
    const QStringList types = {QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("CH"), QStringLiteral("TC"),
                               QStringLiteral("WP")};
    const int typeWeights[] = {15, 25, 25, 15, 20};
    const int statusWeights[] = {12, 48, 8, 7, 25};
    // Subtracts weights until the roll falls inside one. For example, with statusWeights a roll of
    // 65 passes 12 (53 left), then passes 48 (5 left), then lands under 8 and returns status 2.
    // The final return is reached only if the weights sum to less than 100.
    const auto weighted = [&random](const int* weights, int count) {
        int roll = random.bounded(100);
        for (int i = 0; i < count; ++i) {
            if (roll < weights[i])
                return i;
            roll -= weights[i];
        }
        return count - 1;
    };
    for (int i = 0; i < kPermitCount; ++i) {
        TPermit permit;
        permit.Type = types.at(weighted(typeWeights, 5));
        permit.Status = weighted(statusWeights, 5);
        // Only bicycles start flagged as never expiring; the status cases and the override below
        // can still change this.
        permit.NoExpiration = permit.Type == QLatin1String("BI") ? 1 : 0;
        switch (permit.Status) {
        case 0: // still being processed
            // Still in processing: entered within the last 60 days, with no issue or expiry date.
            permit.Entered = today.addDays(-random.bounded(60));
            break;
        case 2: // denied before issue
            // Denied: entered up to 1399 days ago and never given an issue date.
            permit.Entered = today.addDays(-random.bounded(1400));
            break;
        case 1: {
            // Mostly current; a few are past their date and turn Expired when opened.
            const QDate expires =
                chance(5) ? today.addDays(-1 - random.bounded(30)) : today.addDays(1 + random.bounded(360));
            // The issue date is worked back from the expiry so it agrees with expiryOf; for
            // example, a CH expiring in 100 days was issued five years before that day. BI permits
            // have no expiry, so their issue date is drawn directly, and expires goes unused for
            // them.
            permit.Issued = permit.Type == QLatin1String("BI")
                                ? today.addDays(-random.bounded(1400))
                                : expires.addYears(permit.Type == QLatin1String("CH") ? -5 : -1);
            // Recomputed through expiryOf, so BI permits get their invalid date; for the other
            // types this returns the expiry just drawn.
            permit.Expires = expiryOf(permit.Type, permit.Issued);
            // Entered 3 to 32 days before issue.
            permit.Entered = permit.Issued.addDays(-3 - random.bounded(30));
            break;
        }
        default: // revoked or expired: issued, and for the expired ones run out
            // Issued 400 to 1399 days ago. Every one-year permit is therefore past its expiry,
            // while CH permits may still be inside their five years.
            permit.Issued = today.addDays(-400 - random.bounded(1000));
            permit.Expires = expiryOf(permit.Type, permit.Issued);
            // Expired bicycles need an expiry date, so they take issue plus one year and lose the
            // never-expires flag. Revoked bicycles keep no expiry.
            if (permit.Status == 4 && permit.Type == QLatin1String("BI")) {
                permit.Expires = permit.Issued.addYears(1); // a registration someone let run out
                permit.NoExpiration = 0;
            }
            permit.Entered = permit.Issued.addDays(-3 - random.bounded(30));
            break;
        }
        // chance(4) is drawn only for issued permits, and about 4% of them get the never-expires
        // flag while keeping their expiry date. A bicycle without an expiry gets issue plus a
        // year. The else branch draws for every other permit and clears the flag on about 5% of
        // them.
        if (permit.Status == 1 && chance(4)) {
            permit.NoExpiration = 1; // granted for life, even past its date
            if (!permit.Expires.isValid())
                permit.Expires = permit.Issued.addYears(1);
        } else if (chance(5)) {
            permit.NoExpiration = QVariant(); // never set: never expires on its own
        }
        // A person of the name index holds permits entered from the year he was numbered on.
        QList<const THolder*> numbered;
        for (qsizetype h = 0; h < linked.size(); ++h)
            if (linkedYears.at(h) <= permit.Entered.year())
                numbered.append(&linked.at(h));
        // When anyone qualifies, 85% of permits go to a qualifying linked person and the rest to
        // an unlinked holder; when nobody qualifies, all go to unlinked holders. chance(85) is
        // drawn only when numbered is not empty.
        permit.Holder = !numbered.isEmpty() && chance(85) ? pick(numbered) : &pick(unlinked);
        permit.Key = NewUniqueKey();
        permits.append(permit);
    }
    // Permits are numbered in order of entry. stable_sort keeps the generation order among permits
    // entered on the same day, so the numbering is repeatable.
    std::stable_sort(permits.begin(), permits.end(),
                     [](const TPermit& a, const TPermit& b) { return a.Entered < b.Entered; });
    // Last sequence used in each entry year, written to CfgNextNumber at the end.
    QMap<int, int> lastNumbers; // per year
    for (TPermit& permit : permits) {
        const int year = permit.Entered.year();
        // Starts at 1 in each year, because a new year's map entry starts at 0.
        const int sequence = ++lastNumbers[year];
        // Agency, two-digit year, PMT and a six-digit sequence; for example, agency AB, year 2024
        // and the seventh entry give AB24PMT000007.
        permit.Number = agency + QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')) + QStringLiteral("PMT") +
                        QStringLiteral("%1").arg(sequence, 6, 10, QLatin1Char('0'));
    }

    // The permit tables live in their own PERMITS database; the number counters are written
    // through a separate CFG connection afterwards.
    TCvSQLDatabase db;
    db.SetConnectString(installation.ConnectionString(QStringLiteral("PERMITS")));
    {
        // Every PERMITS row is written inside this transaction and committed only after the last
        // permit. An exception from any Write leaves this scope before Commit is reached.
        TCvTransaction transaction(db);
        QSqlDatabase& sql = db.Db();

        // Lookups of this installation: payment types, permit styles, fees, and the agency's
        // permit configuration with its collection locations.
        TRowWriter paymentTypes(sql, QStringLiteral("Permit_PaymentType"),
                                {QStringLiteral("UniqueKey"), QStringLiteral("Description"),
                                 QStringLiteral("UseCheckNumber"), QStringLiteral("Include")});
        // Only payment types with Include set are picked for permits and reprints, so VOUCHER is
        // written but never chosen.
        QStringList paymentKeys;
        // Ends as the key of the type with UseCheckNumber set (CHECK); only rows paid with it get
        // a check number.
        QString checkKey;
        for (const auto& [description, check, include] :
             {std::tuple{"CASH", 0, 1}, std::tuple{"CHECK", 1, 1}, std::tuple{"MONEY ORDER", 0, 1},
              std::tuple{"CREDIT CARD", 0, 1}, std::tuple{"VOUCHER", 0, 0}}) {
            const QString key = NewUniqueKey();
            paymentTypes.Write({key, QString::fromLatin1(description), check, include});
            if (include)
                paymentKeys.append(key);
            if (check)
                checkKey = key;
        }
        TRowWriter styles(sql, QStringLiteral("PermitPaymentStyle"),
                          {QStringLiteral("UniqueKey"), QStringLiteral("Description")});
        QStringList styleKeys;
        // Each style key is kept for the PermitStyle columns of permits and reprints.
        for (const char* description : {"WALLET CARD", "PAPER CERTIFICATE", "LAMINATED CARD"}) {
            styleKeys.append(NewUniqueKey());
            styles.Write({styleKeys.last(), QString::fromLatin1(description)});
        }
        TRowWriter fees(sql, QStringLiteral("PERMITFEES"),
                        {QStringLiteral("UNIQUEKEY"), QStringLiteral("PERMITTYPE"), QStringLiteral("DESCRIPTION"),
                         QStringLiteral("FEE")});
        // Fee for each type: written once per type as a standard fee and reused in each issued
        // permit's Fee column. QMap iterates in key order, so the rows go out as AD, BI, CH, TC,
        // WP.
        const QMap<QString, double> feeOf = {{QStringLiteral("AD"), 150.0},
                                             {QStringLiteral("BI"), 5.0},
                                             {QStringLiteral("CH"), 80.0},
                                             {QStringLiteral("TC"), 60.0},
                                             {QStringLiteral("WP"), 25.0}};
        for (auto it = feeOf.cbegin(); it != feeOf.cend(); ++it)
            fees.Write({NewUniqueKey(), it.key(), QStringLiteral("STANDARD FEE"), it.value()});

        // Kept so the collection locations can point at this configuration row through FK_Agency.
        const QString configKey = NewUniqueKey();
        // A temporary writer for the single PERMITCONFIG row. The last five values are the
        // ask-copy flags for AD, BI, CH, TC and WP in column order, with only CH set to 0.
        TRowWriter(sql, QStringLiteral("PERMITCONFIG"),
                   {QStringLiteral("UNIQUEKEY"), QStringLiteral("RPTAGENCY"),  QStringLiteral("RPTAGENCY_ABBREV"),
                    QStringLiteral("ADHDR"),     QStringLiteral("ADIMG"),      QStringLiteral("BIHDR"),
                    QStringLiteral("CHHDR"),     QStringLiteral("CHMessage"),  QStringLiteral("CHBoldMessage"),
                    QStringLiteral("TCHDR"),     QStringLiteral("TCCOMMENTS"), QStringLiteral("TCIMG"),
                    QStringLiteral("TCRPTSIZE"), QStringLiteral("WPHDR"),      QStringLiteral("CWHDR"),
                    QStringLiteral("ADASKCOPY"), QStringLiteral("BIASKCOPY"),  QStringLiteral("CHASKCOPY"),
                    QStringLiteral("TCASKCOPY"), QStringLiteral("WPASKCOPY")})
            .Write({configKey,
                    agencyName,
                    agency,
                    QStringLiteral("ADULT ENTERTAINMENT PERMIT"),
                    QStringLiteral("PERMIT HOLDER"),
                    QStringLiteral("BICYCLE REGISTRATION RECEIPT"),
                    QStringLiteral("CONCEALED HANDGUN LICENSE"),
                    QStringLiteral("This license must be carried with the holder's identification at all times."),
                    QStringLiteral("NOT VALID WITHOUT PHOTO IDENTIFICATION"),
                    QStringLiteral("TAXICAB DRIVER PERMIT"),
                    QStringLiteral("Display in the vehicle where passengers can see it."),
                    QStringLiteral("DRIVER"),
                    QStringLiteral("3.5x2"),
                    QStringLiteral("WEAPON PURCHASE PERMIT"),
                    QStringLiteral("CONCEALED WEAPON PERMIT"),
                    1,
                    1,
                    0,
                    1,
                    1});
        TRowWriter locations(sql, QStringLiteral("Permit_Locations"),
                             {QStringLiteral("UniqueKey"), QStringLiteral("FK_Agency"), QStringLiteral("Location"),
                              QStringLiteral("Include")});
        // OLD ANNEX is written as excluded, so it is never chosen as the substation of a permit or
        // reprint.
        QStringList locationKeys;
        for (const auto& [name, include] : {std::pair{"FRONT DESK", 1}, std::pair{"RECORDS DIVISION", 1},
                                            std::pair{"NORTH SUBSTATION", 1}, std::pair{"OLD ANNEX", 0}}) {
            const QString key = NewUniqueKey();
            locations.Write({key, configKey, QString::fromLatin1(name), include});
            if (include)
                locationKeys.append(key);
        }

        // 39 columns: ten set per permit, sixteen taken from the holder, and thirteen after those.
        // The row built below must follow exactly this order.
        TRowWriter permitRows(sql, QStringLiteral("PERMITS"),
                              {QStringLiteral("UNIQUEKEY"),
                               QStringLiteral("PERMITNO"),
                               QStringLiteral("PERMITTYPE"),
                               QStringLiteral("PERMITSTATUS"),
                               QStringLiteral("DATEENTERED"),
                               QStringLiteral("APPLYDATE"),
                               QStringLiteral("ISSUEDATE"),
                               QStringLiteral("EXPIREDATE"),
                               QStringLiteral("NoExpiration"),
                               QStringLiteral("CLERK"),
                               QStringLiteral("MNINO"),
                               QStringLiteral("LNAME"),
                               QStringLiteral("FNAME"),
                               QStringLiteral("MNAME"),
                               QStringLiteral("TITLE"),
                               QStringLiteral("StreetNum"),
                               QStringLiteral("StreetDir"),
                               QStringLiteral("Street"),
                               QStringLiteral("AptLot"),
                               QStringLiteral("City"),
                               QStringLiteral("State"),
                               QStringLiteral("Zip"),
                               QStringLiteral("Phone"),
                               QStringLiteral("County"),
                               QStringLiteral("Longitude"),
                               QStringLiteral("Latitude"),
                               QStringLiteral("STATENO"),
                               QStringLiteral("AGENCYNO"),
                               QStringLiteral("COMMENTS"),
                               QStringLiteral("ARCHIVED"),
                               QStringLiteral("Approval"),
                               QStringLiteral("Fee"),
                               QStringLiteral("PaymentType"),
                               QStringLiteral("CheckNumber"),
                               QStringLiteral("SubStation"),
                               QStringLiteral("PermitStyle"),
                               QStringLiteral("LastBackgroundCheckDate"),
                               QStringLiteral("ModifiedBy"),
                               QStringLiteral("LastModified")});
        // Every detail table begins with its own key, the permit number and the permit's key,
        // matching the link list built for each permit.
        const QStringList detailColumns = {QStringLiteral("UNIQUEKEY"), QStringLiteral("PermitNo"),
                                           QStringLiteral("PermitKey")};
        TRowWriter adultRows(sql, QStringLiteral("ADULTENT"),
                             detailColumns + QStringList{QStringLiteral("EmployerName"), QStringLiteral("MBINo"),
                                                         QStringLiteral("JobPosition"), QStringLiteral("StageName"),
                                                         QStringLiteral("DateEmployed"), QStringLiteral("CaseNo"),
                                                         QStringLiteral("OCA"), QStringLiteral("OtherID"),
                                                         QStringLiteral("OTHERIDNO")});
        TRowWriter bicycleRows(sql, QStringLiteral("BICYCLES"),
                               detailColumns +
                                   QStringList{QStringLiteral("ReceiptNo"), QStringLiteral("SerialNo"),
                                               QStringLiteral("OAN"), QStringLiteral("Make"),
                                               QStringLiteral("FrameColor"), QStringLiteral("FenderColor"),
                                               QStringLiteral("OriginalPaint"), QStringLiteral("PURCHASEDFROM"),
                                               QStringLiteral("PURCHASEDFROMNAME"), QStringLiteral("RegisterFee"),
                                               QStringLiteral("AmountPaid"), QStringLiteral("IssueOfficer")});
        TRowWriter concealedRows(sql, QStringLiteral("CONCEALED"),
                                 detailColumns +
                                     QStringList{QStringLiteral("MilitaryStatus"), QStringLiteral("IsEmergency")});
        TRowWriter taxiRows(sql, QStringLiteral("TAXICABS"),
                            detailColumns + QStringList{QStringLiteral("EmployerName"), QStringLiteral("MBINo"),
                                                        QStringLiteral("StateChauffeurNo"),
                                                        QStringLiteral("PreviousRefusal"), QStringLiteral("ApplyFee"),
                                                        QStringLiteral("PermitFee"), QStringLiteral("AmountPaid")});
        TRowWriter weaponRows(sql, QStringLiteral("WEAPONS"),
                              detailColumns + QStringList{QStringLiteral("EmployerName"), QStringLiteral("MBINo"),
                                                          QStringLiteral("JobPosition"), QStringLiteral("DateEmployed"),
                                                          QStringLiteral("ReasonApplying"),
                                                          QStringLiteral("BeenConvicted"), QStringLiteral("BeenMental"),
                                                          QStringLiteral("Reference1"), QStringLiteral("Reference2"),
                                                          QStringLiteral("Reference3"), QStringLiteral("TimeInCounty"),
                                                          QStringLiteral("Township"), QStringLiteral("TownshipState"),
                                                          QStringLiteral("PermitFee"), QStringLiteral("AmountPaid")});
        // Renewal rows repeat the permit's number, key and type alongside the renewal's own dates.
        TRowWriter renewalRows(sql, QStringLiteral("RENEWALS"),
                               {QStringLiteral("UNIQUEKEY"), QStringLiteral("PERMITNO"), QStringLiteral("PERMITKEY"),
                                QStringLiteral("PERMITTYPE"), QStringLiteral("APPLYDATE"), QStringLiteral("EXPIREDATE"),
                                QStringLiteral("PREVIOUSNAME"), QStringLiteral("STATUS"), QStringLiteral("CLERK")});
        // Notes are linked by permit number only, not by the permit key.
        TRowWriter noteRows(sql, QStringLiteral("Permit_Notes"),
                            {QStringLiteral("UniqueKey"), QStringLiteral("PermitNo"), QStringLiteral("Comments"),
                             QStringLiteral("DateCreated"), QStringLiteral("CreatedBy"), QStringLiteral("LastModified"),
                             QStringLiteral("ModifiedBy")});
        // Reprints are linked by permit key and carry their own payment, fee and substation.
        TRowWriter reprintRows(sql, QStringLiteral("Reprints"),
                               {QStringLiteral("UniqueKey"), QStringLiteral("PermitKey"), QStringLiteral("PermitStyle"),
                                QStringLiteral("PaymentType"), QStringLiteral("CheckNumber"), QStringLiteral("Fee"),
                                QStringLiteral("SubStation"), QStringLiteral("Clerk"), QStringLiteral("ModifiedBy"),
                                QStringLiteral("LastModified"), QStringLiteral("ReprintDate")});

        const QStringList notes = {QStringLiteral("Applicant's ID verified at the counter."),
                                   QStringLiteral("Fingerprints sent to the state; awaiting the \"clear\" reply."),
                                   QStringLiteral("Called applicant: left a message about the missing form."),
                                   QStringLiteral("Background check complete, nothing found."),
                                   QStringLiteral("Applicant asked for the card to be mailed instead of picked up.")};
        const QStringList positions = {QStringLiteral("DANCER"), QStringLiteral("BARTENDER"), QStringLiteral("DOORMAN"),
                                       QStringLiteral("MANAGER"), QStringLiteral("DJ")};
        const QStringList makes = {QStringLiteral("TREK"),       QStringLiteral("SCHWINN"),
                                   QStringLiteral("HUFFY"),      QStringLiteral("GIANT"),
                                   QStringLiteral("CANNONDALE"), QStringLiteral("SPECIALIZED")};
        const QStringList reasons = {QStringLiteral("C"), QStringLiteral("H"), QStringLiteral("P"),
                                     QStringLiteral("T")};

        for (const TPermit& permit : permits) {
            const bool issued = permit.Issued.isValid();
            // Only issued permits have a payment type.
            const QVariant payment = issued ? QVariant(pick(paymentKeys)) : null;
            const QVariantList& holder = permit.Holder->Values;
            QVariantList row = {permit.Key,
                                permit.Number,
                                permit.Type,
                                permit.Status,
                                date(permit.Entered),
                                date(permit.Entered),
                                issued ? date(permit.Issued) : null,
                                permit.Expires.isValid() ? date(permit.Expires) : null,
                                permit.NoExpiration,
                                clerk()};
            // mid(0, 16) takes at most sixteen holder values, and the loop pads a shorter holder
            // with nulls, so STATENO still lands at position 26.
            row += holder.mid(0, 16);
            while (row.size() < 26)
                row.append(null);
            // STATENO is set only for issued CH permits and AGENCYNO on 30% of permits. Comments
            // are always set for denied permits and on 10% of the others. Approval is set only
            // once issued, and Fee on 90% of issued permits. The background-check date is two days
            // after entry for CH and WP permits. LastModified falls between 9:00 and 16:59.
            row += QVariantList{
                permit.Type == QLatin1String("CH") && issued
                    ? QVariant(QStringLiteral("CHL-%1").arg(100000 + random.bounded(900000)))
                    : null,
                chance(30) ? QVariant(QStringLiteral("%1-%2").arg(agency).arg(10000 + random.bounded(90000))) : null,
                permit.Status == 2 ? QVariant(QStringLiteral("Denied: the applicant's record did not qualify."))
                : chance(10)       ? QVariant(QStringLiteral("Walk-in applicant."))
                                   : null,
                0,
                issued ? clerk() : null,
                issued && chance(90) ? QVariant(feeOf.value(permit.Type)) : null,
                payment,
                payment.toString() == checkKey ? QVariant(QString::number(1000 + random.bounded(9000))) : null,
                issued ? QVariant(pick(locationKeys)) : null,
                issued ? QVariant(pick(styleKeys)) : null,
                permit.Type == QLatin1String("CH") || permit.Type == QLatin1String("WP")
                    ? date(permit.Entered.addDays(2))
                    : null,
                clerk(),
                dateTime(QDateTime(issued ? permit.Issued : permit.Entered,
                                   QTime(9 + random.bounded(8), random.bounded(60))))};
            permitRows.Write(row);

            // The leading values shared by every detail row: a new key, the permit number and the
            // permit key.
            const QVariantList link = {NewUniqueKey(), permit.Number, permit.Key};
            // The business and employment date are drawn for every permit, including CH permits
            // where they go unused, so every later draw depends on them. Employment starts 30 to
            // 2029 days before entry.
            const TBusiness& company = pick(companies);
            const QDate employed = permit.Entered.addDays(-30 - random.bounded(2000));
            if (permit.Type == QLatin1String("AD")) {
                adultRows.Write(
                    link +
                    QVariantList{
                        company.Name, company.MbiNo, pick(positions),
                        chance(50) ? QVariant(chance(20) ? QStringLiteral("LI'L STAR") : QStringLiteral("RAVEN"))
                                   : null,
                        date(employed), QStringLiteral("%1-%2").arg(permit.Entered.year()).arg(random.bounded(99999)),
                        agency,
                        chance(70) ? QVariant(QStringLiteral("DRIVER LICENSE")) : QVariant(QStringLiteral("PASSPORT")),
                        QString::number(10000000 + random.bounded(89999999))});
            } else if (permit.Type == QLatin1String("BI")) {
                // Bicycles draw a second business as the shop, and its number and name are each
                // included on 60% of rows independently.
                const TBusiness& shop = pick(companies);
                bicycleRows.Write(
                    link + QVariantList{QStringLiteral("T%1").arg(permit.Number.right(6)),
                                        QStringLiteral("SN%1").arg(random.bounded(99999999)),
                                        chance(30) ? QVariant(QStringLiteral("OAN%1").arg(random.bounded(9999))) : null,
                                        pick(makes), colour(), colour(), colour(), chance(60) ? shop.MbiNo : null,
                                        chance(60) ? QVariant(shop.Name) : null, 5.0, 5.0, issued ? clerk() : null});
            } else if (permit.Type == QLatin1String("CH")) {
                // Military status is 1 to 4; about one permit in twenty is an emergency.
                concealedRows.Write(link + QVariantList{1 + random.bounded(4), chance(5) ? 1 : 0});
            } else if (permit.Type == QLatin1String("TC")) {
                // Apply fee 25 plus permit fee 35: an issued permit has paid 60, while an unissued
                // one has paid only the 25 apply fee.
                taxiRows.Write(link + QVariantList{company.Name, company.MbiNo,
                                                   QStringLiteral("TX%1").arg(1000000 + random.bounded(8999999)),
                                                   chance(5) ? 1 : 0, 25.0, 35.0,
                                                   issued ? QVariant(60.0) : QVariant(25.0)});
            } else {
                // Both yes/no answers are written as 0, and the third reference stays null. The
                // permit fee of 10 counts as paid only once the permit is issued.
                weaponRows.Write(
                    link +
                    QVariantList{company.Name, company.MbiNo, QStringLiteral("CLERK"), date(employed), pick(reasons), 0,
                                 0, QStringLiteral("JANE ROE, ROE & SONS, 12 ELM ST, 10 YEARS"),
                                 chance(60) ? QVariant(QStringLiteral("REV. T. O'MALLEY, ST. ANNE'S, 4 YEARS")) : null,
                                 null, QStringLiteral("%1 YEARS").arg(1 + random.bounded(30)),
                                 QStringLiteral("SPRINGFIELD"), QStringLiteral("TX"), 10.0,
                                 issued ? QVariant(10.0) : null});
            }

            // Renewals of the adult-entertainment and taxicab permits that ran at least a year.
            if ((permit.Type == QLatin1String("AD") || permit.Type == QLatin1String("TC")) && issued &&
                permit.Issued < today.addYears(-1) && chance(60)) {
                // The renewal is applied for eleven months after issue and runs one year from that
                // application. For example, a permit issued 24 months ago was applied for 13
                // months ago with a renewal expiry one month ago. The permit's own EXPIREDATE is
                // left unchanged.
                const QDate applied = permit.Issued.addMonths(11);
                renewalRows.Write({NewUniqueKey(), permit.Number, permit.Key, permit.Type, date(applied),
                                   date(applied.addYears(1)),
                                   chance(20) ? QVariant(QStringLiteral("FORMERLY O'DAY")) : null, 1, clerk()});
            }
            // One permit in five gets 1 to 3 notes, written three days apart from the entry date
            // between 8:00 and 16:59.
            const int noteCount = chance(20) ? 1 + random.bounded(3) : 0;
            for (int n = 0; n < noteCount; ++n) {
                const QDateTime written(permit.Entered.addDays(n * 3),
                                        QTime(8 + random.bounded(9), random.bounded(60)));
                // Drawn once, so each note's creator and modifier are the same clerk; the note
                // counts as modified ten minutes after it was created.
                const QVariant author = clerk();
                noteRows.Write({NewUniqueKey(), permit.Number, pick(notes), dateTime(written), author,
                                dateTime(written.addSecs(600)), author});
            }
            if (issued && chance(5)) {
                // One issued permit in twenty gets a reprint 30 to 229 days after issue, at 10:15.
                const QDateTime reprinted(permit.Issued.addDays(30 + random.bounded(200)), QTime(10, 15));
                // Drawn separately from the permit's payment; check numbers for reprints run from
                // 2000 to 8999.
                const QVariant reprintPayment = pick(paymentKeys);
                reprintRows.Write(
                    {NewUniqueKey(), permit.Key, pick(styleKeys), reprintPayment,
                     reprintPayment.toString() == checkKey ? QVariant(QString::number(2000 + random.bounded(7000)))
                                                           : null,
                     10.0, pick(locationKeys), clerk(), clerk(), dateTime(reprinted), dateTime(reprinted)});
            }
        }
        // Reached only after every permit and its related rows have been written.
        transaction.Commit();
    }

    // New permits continue the demo's number series.
    TCvSQLDatabase cfg;
    cfg.SetConnectString(installation.ConnectionString(QStringLiteral("CFG")));
    // Runs only after the PERMITS transaction has committed.
    TCvTransaction transaction(cfg);
    // One upsert per entry year. On a conflict over (AGENCY, TYPE, NUMBERYEAR), the stored counter
    // is replaced with this run's last sequence; for example, 312 permits entered in 2024 store
    // 312 for that year. NUMBERYEAR gets the four-digit year, not the two digits used inside the
    // number.
    for (auto it = lastNumbers.cbegin(); it != lastNumbers.cend(); ++it)
        cfg.ExecSQL(QStringLiteral("INSERT INTO CfgNextNumber (UniqueKey, AGENCY, TYPE, NUMBERYEAR, LASTNUMBER) "
                                   "VALUES (?, ?, 'PMT', ?, ?) ON CONFLICT (AGENCY, TYPE, NUMBERYEAR) DO UPDATE "
                                   "SET LASTNUMBER = EXCLUDED.LASTNUMBER"),
                    {NewUniqueKey(), agency, it.key(), it.value()});
    transaction.Commit();
}
