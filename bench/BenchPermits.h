#pragma once

#include <QList>
#include <QString>

class TLoginTestData;

// The register the database benchmarks measure against, laid out on the server by one statement
// per table (a counting CTE), so a million permits take seconds rather than minutes on both back
// ends. Every benchmark program that needs permits fills its installation through here.
//
// What lies in it, for `count` permits numbered i = 0 .. count - 1:
// - PERMITS: all five types (i % 5: AD, BI, CH, TC, WP) and statuses (i % 5), three clerks
//   (CLERK, ADMIN, JDOE), dates over seven years, a tenth with a comment. Three in four belong to a
//   person of the name index (MNINO "MNI<person>", person = i % Persons(count)) and carry that
//   person's name; the rest carry a name of their own. Last names (lnSpread) are a common
//   beginning and an ending ("WIL" + "SON"), so each of the hundred beginnings, "WIL" among them,
//   begins about 1% of the names; a few are in lower case, hold a quote or a letter beyond ASCII,
//   or are missing. With lnRepeating they are twenty common names, alone or followed by a
//   number ("SMITH", "SMITH1234"), so thousands of rows share a name and its long beginning; one
//   in a hundred is blank, one in a hundred missing.
//   PERMITNO is "XY26PMT" followed by 1000000 + i. A few holders of names found nowhere else hold
//   kPlantedPermits permits each at every size (PlantedHolders), spread over the register in place
//   of own-name permits: a search for one of them does the same work at 10,000 permits as at a
//   million.
// - MNI, MNI_ADD, MNI_PHONE: each person, a current address, and a phone for every other person.
// - ADULTENT and TAXICABS: the business (EmployerName) of every adult-entertainment and taxicab
//   permit.
// The lookup tables come with the schema. Statistics are gathered afterwards (ANALYZE), so plans
// are those of a database in use.
namespace BenchPermits {

// The number of persons of the name index behind `count` permits.
int Persons(int count);

// How the register's last names are made (see above).
enum class TLastNames
{
    lnSpread,
    lnRepeating
};

// Lays the register out in `data`'s installation; raises EDatabaseError when a statement fails.
void Fill(TLoginTestData& data, int count, TLastNames lastNames = TLastNames::lnSpread);

// A holder whose permits are the same number whatever the register's size.
struct PlantedHolder
{
    QString LastName;
    QString FirstName;
};
const QList<PlantedHolder>& PlantedHolders();
constexpr int kPlantedPermits = 8;

// The share of last names that begin with "WIL" in the lnSpread register (for checking a search).
constexpr double kWilShare = 0.01;

} // namespace BenchPermits
