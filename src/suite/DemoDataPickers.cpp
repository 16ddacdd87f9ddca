/*
 * Adds to the name index, the business index and the dispatch geo table the records that the
 * pickers and the geo validation need. inTransaction fills and commits each catalog in its own
 * transaction. Persons and businesses take their numbers from IndexNumber, starting at the current
 * row count of their table, so the new numbers follow the records already there. An address row
 * reuses its person's number as ECSOID, which links MNI_ADD to MNI, and text stores empty or
 * missing text fields as NULL.
 */
#include "SuiteDemoData.h"

#include "CvDBLib.h"
#include "CvSQLDatabase.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

// What the index pickers and the geo validation need beyond the names of the demo: persons whose
// names share prefixes with the others (JOHNS, JOHNSTON beside JOHNSON; SMITHSON beside SMITH), a
// person without any address, businesses with quotes in their names, and the dispatch streets of
// Springfield with their cross streets and geo areas.

namespace {
// Numbered after the records the index already holds (TSuiteDemoData::IndexNumber).
struct TPickerPerson
{
    const char* last;
    const char* first;
    const char* sex;
    const char* houseNumber; // nullptr: no address at all
    const char* street;
};
// DOE's null house number gives her an MNI row but no MNI_ADD row. The other four each get one
// current address, on a street that also appears in kStreets.
const TPickerPerson kPersons[] = {
    {"JOHNS", "Peter", "M", "18", "PECAN ST"},      {"JOHNSTON", "Amy", "F", "2200", "COLLEGE AVE"},
    {"SMITHSON", "Carl", "M", "5", "ELM ST"},       {"DOE", "Jane", "F", nullptr, nullptr},
    {"O'HARA", "Sean", "M", "77", "O'CONNOR BLVD"},
};

struct TPickerBusiness
{
    const char* name;
    const char* dba;
    const char* street;
};
// Names and DBAs carry apostrophes, and one carries an ampersand. They reach the table as values
// for the ? placeholders, not as part of the SQL text.
const TPickerBusiness kBusinesses[] = {
    {"O'Malley's Pub", "O'MALLEY'S", "MAIN ST"},
    {"Joe's Towing & Recovery", "JOE'S TOWING", "DEPOT RD"},
};

// Each entry becomes one CADGEO row. A street may appear more than once with a different direction
// and cross-street segment, as MAIN ST does three times.
struct TDemoStreet
{
    const char* street;
    const char* direction;
    // An empty cross street or place name is stored as NULL through text, as for CEDAR LN, which
    // has neither cross street nor place.
    const char* cross1;
    const char* cross2;
    const char* place;
    const char* area; // primary area; the sub-areas derive from it
    const char* zip;
    // Both coordinates are stored as text with four decimals, so 32.7767 becomes "32.7767".
    double mapY;
    double mapX;
};
const TDemoStreet kStreets[] = {
    {"MAIN ST", "N", "OAK AVE", "ELM ST", "COURTHOUSE SQUARE", "1", "75001", 32.7767, -96.7970},
    {"MAIN ST", "S", "ELM ST", "PECAN ST", "", "1", "75001", 32.7741, -96.7968},
    {"MAIN ST", "S", "PECAN ST", "", "FIRST BAPTIST CHURCH", "2", "75001", 32.7712, -96.7965},
    {"OAK AVE", "E", "MAIN ST", "MAPLE DR", "", "1", "75001", 32.7770, -96.7931},
    {"OAK AVE", "W", "", "MAIN ST", "SPRINGFIELD PUBLIC LIBRARY", "3", "75001", 32.7772, -96.8012},
    {"ELM ST", "", "MAIN ST", "CEDAR LN", "", "2", "75002", 32.7745, -96.7902},
    {"PECAN ST", "", "MAIN ST", "COLLEGE AVE", "", "2", "75002", 32.7715, -96.7890},
    {"MAPLE DR", "", "OAK AVE", "CEDAR LN", "", "3", "75002", 32.7801, -96.7860},
    {"CEDAR LN", "", "", "", "", "3", "75002", 32.7830, -96.7845},
    {"RANCH RD", "", "HIGHWAY 75", "FM 1200", "LONE STAR FAIRGROUNDS", "12", "75003", 32.8120, -96.7410},
    {"COLLEGE AVE", "", "PECAN ST", "MILL CREEK RD", "DEMO COUNTY COLLEGE", "4", "75002", 32.7690, -96.7810},
    {"HIGHWAY 75", "N", "RANCH RD", "INDUSTRIAL BLVD", "", "12", "75003", 32.8300, -96.7500},
    {"MILL CREEK RD", "", "COLLEGE AVE", "", "", "4", "75004", 32.7602, -96.7755},
    {"O'CONNOR BLVD", "", "MAIN ST", "1ST ST", "O'CONNOR PARK", "5", "75001", 32.7650, -96.8050},
    {"1ST ST", "", "O'CONNOR BLVD", "", "", "5", "75001", 32.7633, -96.8071},
    {"INDUSTRIAL BLVD", "", "HIGHWAY 75", "DEPOT RD", "", "1234", "75003", 32.8205, -96.7602},
    {"DEPOT RD", "", "INDUSTRIAL BLVD", "", "RAIL DEPOT", "12", "75003", 32.8190, -96.7655},
};

// Runs fill on a connection to the catalog, in one transaction.
template <class Fill> void inTransaction(const QString& base, const char* catalog, Fill fill)
{
    // Connects with the installation's connection string for the named catalog and runs fill
    // inside the transaction. Commit is reached only if fill returns normally.
    TCvSQLDatabase db;
    db.SetConnectString(TSuiteInstallation(base).ConnectionString(QLatin1String(catalog)));
    TCvTransaction transaction(db);
    fill(db);
    transaction.Commit();
}

QVariant text(const char* value)
{
    // A null pointer and an empty string both give a null QVariant, so the column is stored as
    // NULL rather than as empty text; an example is the empty direction of ELM ST.
    return value && *value ? QVariant(QString::fromUtf8(value)) : QVariant();
}

int recordCount(TCvSQLDatabase& db, const char* table)
{
    // The table name goes into the SQL text itself, not as a bound value. The COUNT(*) scalar is
    // converted with toInt.
    return QueryScalar(&db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}
} // namespace

void TSuiteDemoData::FillPickers() const
{
    inTransaction(m_base, "MNI", [](TCvSQLDatabase& mni) {
        // Numbering continues after the existing rows. With 40 rows, JOHNS gets IndexNumber("MNI",
        // 40) and JOHNSTON gets 41, through O'HARA at 44; DOE uses a number too.
        int index = recordCount(mni, "MNI");
        for (const TPickerPerson& person : kPersons) {
            const QString number = IndexNumber(QStringLiteral("MNI"), index++);
            mni.ExecSQL(QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, SEX, RACE) VALUES "
                                       "(?, ?, ?, ?, ?, 'W')"),
                        {NewUniqueKey(), number, text(person.last), text(person.first), text(person.sex)});
            // Only a person with a house number gets an address row. It is marked current and
            // fixed to SPRINGFIELD, TX 75001 whatever the street.
            if (person.houseNumber)
                mni.ExecSQL(QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, STREET, CITY, STATE, ZIP, "
                                           "CURRENTADD) VALUES (?, ?, ?, ?, 'SPRINGFIELD', 'TX', '75001', 1)"),
                            {NewUniqueKey(), number, text(person.houseNumber), text(person.street)});
        }
    });

    inTransaction(m_base, "MBI", [](TCvSQLDatabase& mbi) {
        // The count comes from MBI alone, so business numbers follow that table's own sequence,
        // apart from MNI's.
        int index = recordCount(mbi, "MBI");
        for (const TPickerBusiness& business : kBusinesses)
            mbi.ExecSQL(QStringLiteral("INSERT INTO MBI (UNIQUEKEY, ECSOBID, BUSINESS, DBA, STREET, CITY, STATE, ZIP) "
                                       "VALUES (?, ?, ?, ?, ?, 'SPRINGFIELD', 'TX', '75001')"),
                        {NewUniqueKey(), IndexNumber(QStringLiteral("MBI"), index++), text(business.name),
                         text(business.dba), text(business.street)});
    });

    inTransaction(m_base, "CAD", [](TCvSQLDatabase& cad) {
        for (const TDemoStreet& street : kStreets) {
            // The primary area is stored as it is, and each filled sub-area is a one-letter prefix
            // plus that area. Area 12 gives law sub-areas B12 and G12, fire F12 and EMS E12, and
            // leaves the third law sub-area and the second and third fire and EMS sub-areas NULL.
            const QString area = QString::fromUtf8(street.area);
            // City and state are literals in the SQL, so nineteen values fill twenty-one columns.
            cad.ExecSQL(
                QStringLiteral("INSERT INTO CADGEO (UniqueKey, STREET, DIRECTION, CROSS1, CROSS2, PLACENAME, "
                               "GEO_PRIMARY_AREA, "
                               "GEO_LAW_SUB1, GEO_LAW_SUB2, GEO_LAW_SUB3, GEO_FIRE_SUB1, GEO_FIRE_SUB2, GEO_FIRE_SUB3, "
                               "GEO_EMS_SUB1, GEO_EMS_SUB2, GEO_EMS_SUB3, CITY, STATE, ZIP, MAP_Y, MAP_X) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'SPRINGFIELD', 'TX', ?, ?, ?)"),
                {NewUniqueKey(), text(street.street), text(street.direction), text(street.cross1), text(street.cross2),
                 text(street.place), area, QString(QStringLiteral("B") + area), QString(QStringLiteral("G") + area),
                 QVariant(), QString(QStringLiteral("F") + area), QVariant(), QVariant(),
                 QString(QStringLiteral("E") + area), QVariant(), QVariant(), text(street.zip),
                 QString::number(street.mapY, 'f', 4), QString::number(street.mapX, 'f', 4)});
        }
    });
}
