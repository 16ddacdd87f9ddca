#include "SuiteDemoData.h"

#include "CvSQLDatabase.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <functional>
#include <utility>

// What the permit details form's lists offer beyond the permits themselves: the vehicle colours of
// the bicycle panel, two apparatus entries that the clerk and officer lists never offer for a new
// choice, and a neighbouring agency's permit configuration whose collection locations a permit of
// the demo agency does not offer.

namespace {
// Runs the statements of one database in one transaction.
void WriteRows(const QString& connectionString, const std::function<void(TCvSQLDatabase&)>& write)
{
    TCvSQLDatabase db;
    db.SetConnectString(connectionString);
    TCvTransaction transaction(db);
    write(db);
    transaction.Commit();
}
} // namespace

void TSuiteDemoData::FillDetails() const
{
    const TSuiteInstallation installation(m_base);
    WriteRows(installation.ConnectionString(QStringLiteral("CFG")), [](TCvSQLDatabase& cfg) {
        for (const auto& [code, colour] :
             {std::pair{"BLK", "BLACK"}, std::pair{"BLU", "BLUE"}, std::pair{"BRO", "BROWN"}, std::pair{"GRN", "GREEN"},
              std::pair{"GRY", "GRAY"}, std::pair{"ONG", "ORANGE"}, std::pair{"PLE", "PURPLE"}, std::pair{"RED", "RED"},
              std::pair{"SIL", "SILVER"}, std::pair{"WHI", "WHITE"}, std::pair{"YEL", "YELLOW"}})
            cfg.ExecSQL(QStringLiteral("INSERT INTO VEHCLR (UniqueKey, CODE, DESCRIPT) VALUES (?, ?, ?)"),
                        {NewUniqueKey(), QString::fromLatin1(code), QString::fromLatin1(colour)});
    });
    WriteRows(installation.ConnectionString(QStringLiteral("EMPMAST")), [](TCvSQLDatabase& empmast) {
        for (const auto& [perNo, name] : {std::pair{"9001", "ENGINE 12"}, std::pair{"9002", "MEDIC 3"}})
            empmast.ExecSQL(QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, AGENCY, HIDE, ISAPPARATUS) "
                                           "VALUES (?, ?, ?, 'XY', 0, 1)"),
                            {NewUniqueKey(), QString::fromLatin1(perNo), QString::fromLatin1(name)});
    });
    WriteRows(installation.ConnectionString(QStringLiteral("PERMITS")), [](TCvSQLDatabase& permits) {
        const QString configKey = NewUniqueKey();
        permits.ExecSQL(
            QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) VALUES (?, ?, ?)"),
            {configKey, QStringLiteral("Lakeside Police Department"), QStringLiteral("AB")});
        for (const char* location : {"LAKESIDE CITY HALL", "LAKESIDE MARINA OFFICE"})
            permits.ExecSQL(QStringLiteral("INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) "
                                           "VALUES (?, ?, ?, 1)"),
                            {NewUniqueKey(), configKey, QString::fromLatin1(location)});
    });
}
