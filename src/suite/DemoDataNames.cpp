/*
 * Fills the MNI, MBI, EMPMAST and ARREST databases of the demo. Each database goes through a
 * TDemoDatabase that prefixes a new UniqueKey to every insert and commits once at the end. Persons
 * are built first because their birth dates, indexed by person, are copied into the arrest rows.
 * The warrant flags of a person come from the same kArrests table that fillArrests writes. Random
 * values come from one seeded generator, so their sequence depends on the exact order of random
 * calls.
 */
#include "SuiteDemoData.h"

#include "CvClock.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <QDate>
#include <QRandomGenerator>

#include <array>
#include <optional>

// The demo name index, business index, arrests and employees. Persons have addresses (one current),
// phone numbers, some occupations, aliases and street names, intelligence flags, and warrant flags
// that agree with their arrests; a few are juveniles, two are protected. Names come with quotes, in
// mixed case and with accents. Employees carry the person numbers "1001" to "1010" of the demo
// agency; "1011" is a hidden (retired) employee. Everything is laid out from a fixed seed and today's
// date, so every demo installation looks alike.

namespace {
// The agency code written into every employee and arrest row and into every arrest number.
const QString kAgency = QStringLiteral("XY");

// An invalid QDate becomes a NULL value, so a person without a date of birth gets NULL in MNI, in
// an alias and in any arrest row.
QVariant date(const QDate& value)
{
    return value.isValid() ? TCvSqlDialect::ToDatabase(value) : QVariant();
}

// One database of the demo, written in one transaction.
class TDemoDatabase
{
public:
    // The connection string is set before the transaction is created; the optional member makes
    // that order possible in the constructor body.
    TDemoDatabase(const QString& base, const QString& catalog)
    {
        m_db.SetConnectString(TSuiteInstallation(base).ConnectionString(catalog));
        m_transaction.emplace(m_db);
    }
    void Commit() { m_transaction->Commit(); }

    // Inserts a row with a new UniqueKey and returns the key. Column names may be bracketed.
    QString Insert(const QString& table, const QStringList& columns, QVariantList values)
    {
        // The key is prepended so values line up with "UNIQUEKEY, " plus the columns. The
        // placeholder count includes it: two columns give "?, ?, ?". Callers must pass exactly one
        // value per column, in column order.
        const QString key = NewUniqueKey();
        values.prepend(key);
        const QStringList marks(values.size(), QStringLiteral("?"));
        m_db.ExecSQL(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (UNIQUEKEY, ") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                         marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                     values);
        return key;
    }

private:
    TCvSQLDatabase m_db;
    std::optional<TCvTransaction> m_transaction; // rolled back unless committed
};

// Numbered in the order listed (TSuiteDemoData::IndexNumber).
struct TDemoBusiness
{
    const char* name;
    const char* contact;
    const char* number;
    const char* street;
    const char* kind;
};

// The index in this table is the business's MBI number and also decides its phone and decal
// number. Occupations refer to businesses by the same index, so reordering renumbers both.
const TDemoBusiness kBusinesses[] = {
    {"Joe's Bar & Grill", "Joe Pesci", "410", "MAIN ST", "RESTAURANT"},
    {"Yellow Cab Co.", "Dana O'Hara", "12", "DEPOT RD", "TAXI"},
    {"Lone Star Taxi", "Raul Medina", "880", "COMMERCE ST", "TAXI"},
    {"The Velvet Room", "Candace Bloom", "1500", "INDUSTRIAL BLVD", "ADULT ENTERTAINMENT"},
    {"Cabaret Royale", "Mike D'Angelo", "2211", "HIGHWAY 75", "ADULT ENTERTAINMENT"},
    {"Bob's Bikes", "Bob Schwinn", "33", "ELM ST", "BICYCLES"},
    {"Spoke & Chain Cycles", "Lisa Park", "707", "COLLEGE AVE", "BICYCLES"},
    {"Frontier Gun Emporium", "Wade Colt", "95", "RANCH RD", "FIREARMS"},
    {"ACME Security Services", "Tom Grant", "250", "OAK AVE", "SECURITY"},
    {"springfield general hospital", "Dr. Amy Chu", "1", "HOSPITAL DR", "MEDICAL"},
    {"Demo County Schools", "Pat McKenna", "300", "SCHOOL ST", "EDUCATION"},
    {"Walker's Feed & Seed", "Earl Walker", "14", "FM 1200", "RETAIL"},
};

// Thirty names, and person i takes kLastNames[i % 30], so persons 0, 30 and 60 are all SMITH.
const char* const kLastNames[] = {
    "SMITH",   "JOHNSON",   "O'NEIL", "WILLIAMS", "BROWN",    "McDonald", "GARCIA", "de la Cruz", "MILLER", "DAVIS",
    "O'Brien", "RODRIGUEZ", "WILSON", "MARTINEZ", "ANDERSON", "D'ANGELO", "TAYLOR", "THOMAS",     "Nguyen", "MOORE",
    "JACKSON", "MARTIN",    "LEE",    "PÉREZ",    "THOMPSON", "WHITE",    "HARRIS", "SANCHEZ",    "CLARK",  "Van Buren",
};
const char* const kMaleNames[] = {"JAMES", "Robert", "MICHAEL", "William", "DAVID",
                                  "Joe",   "CARLOS", "Kevin",   "TYRONE",  "Minh"};
const char* const kFemaleNames[] = {"MARY",  "Patricia", "JENNIFER", "Linda",    "ELIZABETH",
                                    "Sarah", "MARIA",    "Aisha",    "Mary Ann", "Chloë"};
const char* const kStreets[] = {"MAIN ST",  "OAK AVE",     "ELM ST",     "PECAN ST",      "MAPLE DR",      "CEDAR LN",
                                "RANCH RD", "COLLEGE AVE", "HIGHWAY 75", "MILL CREEK RD", "O'CONNOR BLVD", "1ST ST"};
const char* const kQuads[] = {"", "N", "S", "E", "W"};
// A city and its ZIP share an index in addresses (see the address lambda). SPRINGFIELD fills three
// of the five slots, so it comes up three times in five.
const char* const kCities[] = {"SPRINGFIELD", "SPRINGFIELD", "SPRINGFIELD", "SHELBYVILLE", "OGDENVILLE"};
const char* const kZips[] = {"75001", "75001", "75002", "75010", "75020"};
const char* const kJobTitles[] = {"COOK", "DRIVER", "DANCER", "MECHANIC", "CLERK", "GUARD", "NURSE", "TEACHER"};

// The intelligence flags handed out, each to every n-th person from an offset.
struct TDemoFlag
{
    const char* column;
    int every;
    int offset;
};
// A person i gets a flag when i % every == offset; I_VIOLENT, for example, goes to persons 2, 11,
// 20 and every ninth after. Each offset is below its period, so every flag reaches at least one
// person.
const TDemoFlag kIntelFlags[] = {
    {"I_VIOLENT", 9, 2}, {"I_GANGMEM", 13, 4}, {"I_GANGASS", 11, 7}, {"I_CWP", 7, 1},       {"I_FTA", 10, 3},
    {"I_PDUI", 12, 5},   {"I_CONFEL", 15, 6},  {"I_NARCVIO", 17, 8}, {"I_SUICIDE", 29, 10}, {"I_OTHER01", 19, 9}};

// Persons 0 to 89. kArrests refers to persons by these indexes, and the highest it uses is 85.
const int kPersonCount = 90;

// The same index gives the same number in an MNI row and in an arrest's ECSOID, which is what
// links the two.
QString mniNumber(int index)
{
    return TSuiteDemoData::IndexNumber(QStringLiteral("MNI"), index);
}

QString mbiNumber(int index)
{
    return TSuiteDemoData::IndexNumber(QStringLiteral("MBI"), index);
}

// Phones run from "(555) 010-0201" to "(555) 010-0212" and decals from "D-001" to "D-012" in table
// order.
void fillBusinesses(const QString& base)
{
    TDemoDatabase mbi(base, QStringLiteral("MBI"));
    for (int i = 0; i < int(std::size(kBusinesses)); ++i) {
        const TDemoBusiness& business = kBusinesses[i];
        mbi.Insert(QStringLiteral("MBI"),
                   {QStringLiteral("ECSOBID"), QStringLiteral("BUSINESS"), QStringLiteral("BUSTYPE"),
                    QStringLiteral("CONTACT"), QStringLiteral("PHONE1"), QStringLiteral("HOUSENU"),
                    QStringLiteral("STREET"), QStringLiteral("CITY"), QStringLiteral("STATE"), QStringLiteral("ZIP"),
                    QStringLiteral("COUNTY"), QStringLiteral("DECALNO")},
                   {mbiNumber(i), QString::fromUtf8(business.name), QLatin1String(business.kind),
                    QString::fromUtf8(business.contact),
                    QStringLiteral("(555) 010-%1").arg(201 + i, 4, 10, QLatin1Char('0')),
                    QLatin1String(business.number), QLatin1String(business.street), QStringLiteral("SPRINGFIELD"),
                    QStringLiteral("TX"), QStringLiteral("75001"), QStringLiteral("Demo County"),
                    QStringLiteral("D-%1").arg(i + 1, 3, 10, QLatin1Char('0'))});
    }
    mbi.Commit();
}

void fillEmployees(const QString& base)
{
    struct TDemoEmployee
    {
        const char* perNo;
        const char* first;
        const char* last;
        const char* rank;
        const char* unit;
        int hide;
    };
    const TDemoEmployee employees[] = {
        {"1001", "Pat", "O'NEIL", "SHERIFF", "ADMIN", 0},     {"1002", "Dana", "REYES", "CAPTAIN", "RECORDS", 0},
        {"1003", "Chris", "MILLER", "SERGEANT", "PATROL", 0}, {"1004", "Jordan", "McKAY", "DEPUTY", "PATROL", 0},
        {"1005", "Alex", "NGUYEN", "DEPUTY", "PATROL", 0},    {"1006", "Sam", "WASHINGTON", "CLERK", "RECORDS", 0},
        {"1007", "Terry", "D'AMATO", "CLERK", "RECORDS", 0},  {"1008", "Robin", "LEE", "INVESTIGATOR", "CID", 0},
        {"1009", "Casey", "BROOKS", "DEPUTY", "WARRANTS", 0}, {"1010", "Morgan", "SCHULTZ", "CLERK", "PERMITS", 0},
        {"1011", "Lou", "RETIRED", "DEPUTY", "PATROL", 1},
    };
    TDemoDatabase empmast(base, QStringLiteral("EMPMAST"));
    for (const TDemoEmployee& employee : employees) {
        const QString first = QLatin1String(employee.first);
        const QString last = QLatin1String(employee.last);
        const QString perNo = QLatin1String(employee.perNo);
        // NAME is "LAST, FIRST" in capitals, e.g. "O'NEIL, PAT". For "1001" the derived values are
        // EMPID "E1001", badge "B001", call number "S01" and office phone "(555) 010-1001".
        empmast.Insert(
            QStringLiteral("EMPMAST"),
            {QStringLiteral("PERNO"), QStringLiteral("FNAME"), QStringLiteral("LNAME"), QStringLiteral("NAME"),
             QStringLiteral("RANK"), QStringLiteral("UNIT"), QStringLiteral("EMPID"), QStringLiteral("BADGE_NUMBER"),
             QStringLiteral("CALLNO"), QStringLiteral("AGENCY"), QStringLiteral("PrimaryAgency"),
             QStringLiteral("Office_No"), QStringLiteral("HIDE"), QStringLiteral("ISAPPARATUS")},
            {perNo, first, last, QString(last.toUpper() + QStringLiteral(", ") + first.toUpper()),
             QLatin1String(employee.rank), QLatin1String(employee.unit), QString(QStringLiteral("E") + perNo),
             QString(QStringLiteral("B") + perNo.right(3)), QString(QStringLiteral("S") + perNo.right(2)), kAgency,
             kAgency, QStringLiteral("(555) 010-%1").arg(perNo), employee.hide, 0});
    }
    // Only employee "1011" has HIDE set to 1; ISAPPARATUS is 0 for all of them.
    empmast.Commit();
}

// The arrest descriptions and, for the persons given, their arrests: an arrest ("A"), an active
// warrant ("S") or another warrant ("O"). Returns the show codes per MNI number.
struct TDemoArrest
{
    // person is an index into the persons built by fillPersons; it picks both the MNI number and
    // the birth date.
    int person;
    const char* showCode;
    int yearsAgo;
    const char* type;
    const char* warrantState;
};
// A person may have several rows, e.g. person 14 has an active ("S") and another ("O") warrant.
// warrantFlags reads this table, so the flags in MNI follow any edit here.
const TDemoArrest kArrests[] = {
    {2, "A", 6, "A", ""},
    {2, "S", 1, "W", "AC"},
    {9, "A", 3, "A", ""},
    {14, "S", 2, "W", "AC"},
    {14, "O", 8, "W", "SV"},
    {21, "A", 12, "A", ""},
    {27, "O", 4, "W", "RC"},
    {33, "S", 0, "W", "AC"},
    {40, "A", 1, "N", ""},
    {52, "A", 5, "A", ""},
    {52, "S", 0, "W", "AC"},
    {61, "O", 9, "W", "SV"},
    // A juvenile's arrest, hidden from users without the juvenile right.
    {85, "A", 1, "A", ""},
};

void fillArrests(const QString& base, const QList<QVariant>& birthDates)
{
    TDemoDatabase arrest(base, QStringLiteral("ARREST"));
    struct TDescription
    {
        int group;
        const char* arrestType;
        const char* warrantState;
        const char* shortText;
        const char* longText;
    };
    const TDescription descriptions[] = {
        {1, "A", "", "Arrest", "Custodial arrest"},
        {1, "N", "", "NTA", "Notice to appear"},
        {1, "W", "", "Warrant", "Warrant"},
        {3, "A", "", "Citation", "Citation arrest"},
        {2, "", "AC", "Active", "Active warrant"},
        {2, "", "SV", "Served", "Served warrant"},
        {2, "", "RC", "Recalled", "Recalled warrant"},
    };
    // The description table is written first and once for each run, with no lookup of existing
    // rows.
    for (const TDescription& d : descriptions)
        arrest.Insert(QStringLiteral("CfgArrType"),
                      {QStringLiteral("GroupID"), QStringLiteral("ArrestType"), QStringLiteral("WarStatus"),
                       QStringLiteral("ShortDescription"), QStringLiteral("LongDescription")},
                      {d.group, QLatin1String(d.arrestType), QLatin1String(d.warrantState), QLatin1String(d.shortText),
                       QLatin1String(d.longText)});
    const QDate today = TCvClock::Instance().Today();
    int number = 0;
    for (const TDemoArrest& a : kArrests) {
        // The number is agency code, two-digit year of today minus yearsAgo, "ARR" and a six-digit
        // running number, so the first arrest ends in "ARR000001".
        const QString arrestNo = QStringLiteral("%1%2ARR%3")
                                     .arg(kAgency)
                                     .arg(today.addYears(-a.yearsAgo).year() % 100, 2, 10, QLatin1Char('0'))
                                     .arg(++number, 6, 10, QLatin1Char('0'));
        // number has already been incremented, so the n-th arrest lies n × 30 days before its
        // anniversary. Even a yearsAgo of 0, such as the eighth entry at 240 days back, is in the
        // past.
        const QDate occurred = today.addYears(-a.yearsAgo).addDays(-30 * number);
        // The report is dated one day after the occurrence, and every arrest is written as
        // finished by the officer named like employee 1003.
        arrest.Insert(QStringLiteral("ARREST"),
                      {QStringLiteral("ARRESTNO"), QStringLiteral("ARRESTTYPE"), QStringLiteral("WARSTATUS"),
                       QStringLiteral("OCCUR_DATE"), QStringLiteral("REPORTDATE"), QStringLiteral("REPOFFNAME"),
                       QStringLiteral("AGENCY"), QStringLiteral("FINISHED")},
                      {arrestNo, QLatin1String(a.type), QLatin1String(a.warrantState), date(occurred),
                       date(occurred.addDays(1)), QStringLiteral("MILLER, CHRIS"), kAgency, 1});
        // The person row reuses the arrest number as its link. The DOB matches the person's MNI
        // row, and it is NULL for person 27, who has none.
        arrest.Insert(QStringLiteral("ARR_PER"),
                      {QStringLiteral("ARRESTNO"), QStringLiteral("ECSOID"), QStringLiteral("DOB"),
                       QStringLiteral("ARRESTTYPE"), QStringLiteral("WARSTATUS"), QStringLiteral("CODE"),
                       QStringLiteral("SHOWCODE")},
                      {arrestNo, mniNumber(a.person), birthDates.value(a.person), QLatin1String(a.type),
                       QLatin1String(a.warrantState), QStringLiteral("A"), QLatin1String(a.showCode)});
    }
    arrest.Commit();
}

// The warrant flags a person's arrests give: Arrest, WarAct, WarOth.
std::array<int, 3> warrantFlags(int person)
{
    // Code "A" sets Arrest, "S" sets WarAct and anything else sets WarOth. Person 14 gives {0, 1,
    // 1}, person 2 gives {1, 1, 0}, and a person absent from kArrests gives all zeros.
    std::array<int, 3> flags{0, 0, 0};
    for (const TDemoArrest& a : kArrests) {
        if (a.person != person)
            continue;
        const QLatin1String code(a.showCode);
        flags[code == QLatin1String("A") ? 0 : code == QLatin1String("S") ? 1 : 2] = 1;
    }
    return flags;
}

QList<QVariant> fillPersons(const QString& base)
{
    // A fixed seed makes every run draw the same sequence. Adding, removing or reordering any
    // random call shifts every value drawn after it.
    QRandomGenerator random(2107);
    const QDate today = TCvClock::Instance().Today();
    TDemoDatabase mni(base, QStringLiteral("MNI"));
    QList<QVariant> birthDates;
    // Uniform over the whole list; works for the C arrays and for std::array alike.
    const auto pick = [&random](const auto& list) { return list[random.bounded(static_cast<int>(std::size(list)))]; };
    const auto phoneNumber = [&random] {
        // The upper bounds are exclusive, so the exchange runs from 200 to 998 and the line from
        // 1000 to 9998.
        return QStringLiteral("(555) %1-%2").arg(random.bounded(200, 999)).arg(random.bounded(1000, 9999));
    };
    for (int i = 0; i < kPersonCount; ++i) {
        const QString mniNo = mniNumber(i);
        const bool male = i % 2 == 0;
        const QString last = QString::fromUtf8(kLastNames[i % std::size(kLastNames)]);
        const QString first = QString::fromUtf8(male ? pick(kMaleNames) : pick(kFemaleNames));
        // Every third person (i % 3 == 0) has no middle initial; the others get one letter from A
        // to Z.
        const QString middle = i % 3 == 0 ? QString() : QString(QChar(u'A' + random.bounded(26)));
        // JR goes to persons 4, 21, 38, 55, 72 and 89 and III to 5, 28, 51 and 74; the two sets
        // never overlap.
        const QString title = i % 17 == 4 ? QStringLiteral("JR") : i % 23 == 5 ? QStringLiteral("III") : QString();
        // The last six are juveniles; one in twenty has no recorded date of birth.
        QDate born = i >= kPersonCount - 6 ? today.addYears(-12 - (i % 6)).addDays(-random.bounded(300))
                                           : today.addYears(-19 - random.bounded(60)).addDays(-random.bounded(365));
        // Persons 84 to 89 are 12 + i % 6 years old, so 12 to 17, minus up to 299 days. Adults are
        // 19 to 78 years old. Persons 7, 27, 47, 67 and 87 get no date at all.
        if (i % 20 == 7)
            born = QDate();
        // Appended once per person, so the list's index is the person index that fillArrests uses.
        birthDates.append(date(born));

        QStringList columns{QStringLiteral("ECSOID"),  QStringLiteral("LNAME"),    QStringLiteral("FNAME"),
                            QStringLiteral("MNAME"),   QStringLiteral("TITLE"),    QStringLiteral("DOB"),
                            QStringLiteral("RACE"),    QStringLiteral("SEX"),      QStringLiteral("HEIGHT"),
                            QStringLiteral("WEIGHT"),  QStringLiteral("EYES"),     QStringLiteral("HAIR"),
                            QStringLiteral("DLNO"),    QStringLiteral("DLSTATE"),  QStringLiteral("B_CITY"),
                            QStringLiteral("B_STATE"), QStringLiteral("B_NATION"), QStringLiteral("CITIZEN_OF")};
        // Values must stay in the order of columns. The height is "5" plus two-digit inches from
        // "500" to "511", and the weight runs from 110 to 259. Every fourth person has no birth
        // city, and every ninth was born in MEXICO.
        QVariantList values{mniNo,
                            last,
                            first,
                            middle.isEmpty() ? QVariant() : QVariant(middle),
                            title.isEmpty() ? QVariant() : QVariant(title),
                            date(born),
                            QString(QLatin1Char("WBAHI"[random.bounded(5)])),
                            QString(QLatin1Char(male ? 'M' : 'F')),
                            QStringLiteral("5%1").arg(random.bounded(0, 12), 2, 10, QLatin1Char('0')),
                            QString::number(random.bounded(110, 260)),
                            QLatin1String(pick(std::array{"BRO", "BLU", "GRN", "HAZ"})),
                            QLatin1String(pick(std::array{"BLK", "BRO", "BLN", "RED", "GRY"})),
                            QStringLiteral("%1").arg(random.bounded(10000000, 99999999)),
                            QStringLiteral("TX"),
                            i % 4 == 0 ? QVariant() : QVariant(QLatin1String(pick(kCities))),
                            QStringLiteral("TX"),
                            i % 9 == 0 ? QVariant(QStringLiteral("MEXICO")) : QVariant(QStringLiteral("USA")),
                            QStringLiteral("USA")};
        // The flag columns and values are appended in step, which keeps the two lists the same
        // length.
        for (const TDemoFlag& flag : kIntelFlags) {
            columns.append(QLatin1String(flag.column));
            values.append(i % flag.every == flag.offset ? 1 : 0);
        }
        // A retired deputy and a judge: protected persons.
        columns << QStringLiteral("I_LEO") << QStringLiteral("I_STATEATT");
        // I_LEO goes to persons 30 and 31, and I_STATEATT to 31 and 44.
        values << (i == 30 || i == 31 ? 1 : 0) << (i == 31 || i == 44 ? 1 : 0);
        const std::array<int, 3> flags = warrantFlags(i);
        columns << QStringLiteral("Arrest") << QStringLiteral("WarAct") << QStringLiteral("WarOth");
        values << flags[0] << flags[1] << flags[2];
        mni.Insert(QStringLiteral("MNI"), columns, values);

        // The current address with its phone; every third person also has an older one.
        const QStringList addressColumns{
            QStringLiteral("ECSOID"),   QStringLiteral("HOUSENU"),    QStringLiteral("QUAD"),
            QStringLiteral("STREET"),   QStringLiteral("HOUSESU"),    QStringLiteral("CITY"),
            QStringLiteral("STATE"),    QStringLiteral("ZIP"),        QStringLiteral("COUNTY"),
            QStringLiteral("[DATE]"),   QStringLiteral("CURRENTADD"), QStringLiteral("FKPHONENUM"),
            QStringLiteral("LATITUDE"), QStringLiteral("LONGITUDE")};
        // One city index picks both the city and its ZIP. Coordinates fall between 33.000 and
        // 33.999 north and between 96.000 and 96.999 west, and one address in five has a suite
        // number.
        const auto address = [&](const QDate& entered, int current, const QVariant& phoneKey) {
            const int city = random.bounded(static_cast<int>(std::size(kCities)));
            mni.Insert(QStringLiteral("MNI_ADD"), addressColumns,
                       {mniNo, QString::number(random.bounded(1, 9999)), QLatin1String(pick(kQuads)),
                        QLatin1String(pick(kStreets)),
                        random.bounded(5) == 0 ? QVariant(QStringLiteral("%1").arg(random.bounded(1, 40))) : QVariant(),
                        QLatin1String(kCities[city]), QStringLiteral("TX"), QLatin1String(kZips[city]),
                        QStringLiteral("Demo County"), date(entered), current, phoneKey,
                        33.0 + random.bounded(1000) / 1000.0, -96.0 - random.bounded(1000) / 1000.0});
        };
        // The move date lies 60 to 2,999 days back. The older address of every third person is
        // three years before it, is not current and has no phone.
        const QDate moved = today.addDays(-random.bounded(60, 3000));
        if (i % 3 == 0)
            address(moved.addYears(-3), 0, QVariant());
        QVariant phoneKey;
        // Persons with i % 8 == 5 (5, 13, 21, ...) get no phone row, so their current address has
        // a NULL FKPHONENUM.
        if (i % 8 != 5)
            phoneKey = mni.Insert(QStringLiteral("MNI_PHONE"),
                                  {QStringLiteral("MNINO"), QStringLiteral("PHONE"), QStringLiteral("PHONETYPE"),
                                   QStringLiteral("PRIMARYNUMBER"), QStringLiteral("[FROM]"), QStringLiteral("[DATE]")},
                                  {mniNo, phoneNumber(), 1, 1, date(moved), date(moved)});
        // The current address is written after the phone so it can point at the phone's key.
        address(moved, 1, phoneKey);

        // Every fourth person, starting at 1, works for a random business. MBINO uses the
        // business's index, which matches the numbering in fillBusinesses, and the job begins 30
        // days after the move.
        if (i % 4 == 1) {
            const int employerIndex = random.bounded(static_cast<int>(std::size(kBusinesses)));
            const TDemoBusiness& employer = kBusinesses[employerIndex];
            mni.Insert(
                QStringLiteral("MNI_OCCU"),
                {QStringLiteral("ECSOID"), QStringLiteral("BUSINESS"), QStringLiteral("MBINO"), QStringLiteral("TITLE"),
                 QStringLiteral("HOUSENU"), QStringLiteral("STREET"), QStringLiteral("CITY"), QStringLiteral("STATE"),
                 QStringLiteral("ZIP"), QStringLiteral("[BEGIN]"), QStringLiteral("[DATE]")},
                {mniNo, QString::fromUtf8(employer.name), mbiNumber(employerIndex), QLatin1String(pick(kJobTitles)),
                 QLatin1String(employer.number), QLatin1String(employer.street), QStringLiteral("SPRINGFIELD"),
                 QStringLiteral("TX"), QStringLiteral("75001"), date(moved.addDays(30)), date(moved.addDays(30))});
        }
        // Persons 2, 12, 22, ... get an alias whose last name adds the name seven places on; for
        // person 2 that is "O'NEIL-DAVIS". The alias's DOB is one day off, or NULL when the person
        // has none.
        if (i % 10 == 2)
            mni.Insert(
                QStringLiteral("MNI_AKA"),
                {QStringLiteral("ECSOID"), QStringLiteral("LNAME"), QStringLiteral("FNAME"), QStringLiteral("DOB"),
                 QStringLiteral("[DATE]")},
                {mniNo,
                 QString(last + QStringLiteral("-") + QString::fromUtf8(kLastNames[(i + 7) % std::size(kLastNames)])),
                 first, date(born.isValid() ? born.addDays(1) : QDate()), date(moved)});
        // Persons 2, 15, 28, ... get a street name such as "LIL' " plus their first name in
        // capitals.
        if (i % 13 == 2)
            mni.Insert(QStringLiteral("MNI_SNAM"),
                       {QStringLiteral("ECSOID"), QStringLiteral("STREETNAME"), QStringLiteral("[DATE]")},
                       {mniNo, QString(QStringLiteral("LIL' ") + first.toUpper()), date(moved)});
    }
    mni.Commit();
    return birthDates;
}
} // namespace

// Each helper commits its own database on its own, so a failure in a later step leaves the earlier
// databases written.
void TSuiteDemoData::FillNames() const
{
    fillBusinesses(m_base);
    fillEmployees(m_base);
    const QList<QVariant> birthDates = fillPersons(m_base);
    // Must come after fillPersons, which supplies the birth dates by person index.
    fillArrests(m_base, birthDates);
}
