#pragma once

// A suite installation with agencies, employees, users and rights for the login and access-level
// tests, a counter of the server routines called, and a driver that answers modal dialogs.

#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "SuiteRoutines.h"
#include "TestDatabase.h"

#include <functional>
#include <map>
#include <memory>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QTest>
#include <QTimer>

class TLoginTestData
{
public:
    static constexpr const char* Password = "SECRET123";

    // The installation, its settings file with extraIni, the program file inside it and, unless
    // withoutAgencies, the agencies XY (primary) and AB.
    bool Create(const QString& extraIni = QString(), bool withoutAgencies = false)
    {
        if (!m_db.CreateSuite())
            return false;
        m_db.WriteSettingsFile(extraIni);
        TCvSystemInfo::SetProgramFileName(QDir(m_db.Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        if (withoutAgencies)
            return true;
        Exec(QStringLiteral("CFG"),
             QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\", ORG_STATEA) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {NewUniqueKey(), QStringLiteral("XY"), QStringLiteral("Demo County Sheriff's Office"), 1,
              QStringLiteral("TX")});
        Exec(QStringLiteral("CFG"),
             QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\", ORG_STATEA) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {NewUniqueKey(), QStringLiteral("AB"), QStringLiteral("Abbot City Police"), 0, QStringLiteral("OK")});
        return true;
    }
    QString Error() const { return m_db.Error(); }
    TTestDatabase& Database() { return m_db; }

    // RUN and every permit type at `level`; tests add or change sections from there.
    static QHash<QString, QString> PermitRights(const QString& level = QStringLiteral("FA"))
    {
        QHash<QString, QString> rights{{QStringLiteral("RUN"), level}};
        for (const char* section : {"ADULTENTERTAIN", "BICYCLES", "CONCEALEDGUN", "TAXICAB", "WEAPONPURCHASE"})
            rights.insert(QLatin1String(section), level);
        return rights;
    }

    void AddEmployee(const QString& perNo, const QString& first, const QString& middle, const QString& last,
                     const QString& agency)
    {
        Exec(QStringLiteral("EMPMAST"),
             QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, SSN, FNAME, MNAME, LNAME, NAME, UNIT, RANK, EMPID, "
                            "BADGE_NUMBER, PrimaryAgency, Office_No) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {NewUniqueKey(), perNo, QString(QStringLiteral("123-45-") + perNo.right(4)), first, middle, last,
              QString(last.toUpper() + QStringLiteral(", ") + first.toUpper()), QStringLiteral("PATROL"),
              QStringLiteral("SGT"), QString(QLatin1Char('E') + perNo), QString(QLatin1Char('B') + perNo),
              agency.isEmpty() ? QVariant() : QVariant(agency), QStringLiteral("555-0100")});
    }

    // A null password leaves the user without one (quicker where no test logs in with it).
    void AddUser(const QString& userName, const QString& perNo, const QString& password = QLatin1String(Password),
                 bool changeNow = false, const QString& windowsUserName = QString(), bool windowsAuthentication = false)
    {
        TCvSQLDatabase& conn = Connection(QStringLiteral("EMPMAST"));
        QVariantMap params{{QStringLiteral("Password"), password}};
        const QVariant hash = password.isNull()
                                  ? QVariant()
                                  : TCvStoredRoutines::Call(QStringLiteral("fncv_EncryptPassword"), conn.Db(), params);
        conn.ExecSQL(
            QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, WindowsUserName, "
                           "UseWindowsAuthentication, EncryptedPassword, PwdChangeNow) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), userName, perNo.isEmpty() ? QVariant() : QVariant(perNo),
             windowsUserName.isEmpty() ? QVariant() : QVariant(windowsUserName), int(windowsAuthentication), hash,
             int(changeNow)});
    }

    // A user who logs in through the operating-system name, employed by agency, with the levels
    // (section to level) of module PERMITS.
    void AddOsUser(const QString& name, const QString& perNo, const QString& agency,
                   const QHash<QString, QString>& levels)
    {
        if (!perNo.isEmpty())
            AddEmployee(perNo, QStringLiteral("Pat"), QString(), name, agency);
        AddUser(name, perNo, QString(), false, name, true);
        for (auto it = levels.cbegin(); it != levels.cend(); ++it)
            Grant(perNo, it.key(), it.value());
    }

    void Grant(const QString& perNo, const QString& section, const QString& level,
               const QString& module = QStringLiteral("PERMITS"))
    {
        Exec(QStringLiteral("USERACCESS"),
             QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) VALUES "
                            "(?, ?, ?, ?, ?, ?)"),
             {NewUniqueKey(), QStringLiteral("KESMO"), module, section, level, perNo});
    }

    void Exec(const QString& catalog, const QString& sql, const QVariantList& values = {})
    {
        Connection(catalog).ExecSQL(sql, values);
    }

    QVariant Scalar(const QString& catalog, const QString& sql, const QVariantList& values = {})
    {
        return QueryScalar(&Connection(catalog), sql, values);
    }

    // The test's own connection to a suite database, kept while the data lives: a new connection
    // per statement costs more than the statement (SQLite attaches every suite database to it).
    TCvSQLDatabase& Connection(const QString& catalog)
    {
        std::unique_ptr<TCvSQLDatabase>& connection = m_connections[catalog];
        if (!connection) {
            connection = std::make_unique<TCvSQLDatabase>();
            connection->SetConnectString(m_db.ConnectionString(catalog));
        }
        return *connection;
    }

private:
    TTestDatabase m_db;
    std::map<QString, std::unique_ptr<TCvSQLDatabase>> m_connections;
};

// A query of another workstation: its own connection to a suite database, opened on `sql` with
// `params`. Editing through it holds a record lock against the program under test.
class TOtherWorkstation
{
public:
    TOtherWorkstation(TTestDatabase& db, const QString& sql, const QVariantMap& params = {},
                      const QString& catalog = QStringLiteral("PERMITS"))
    {
        m_connection.SetConnectString(db.ConnectionString(catalog));
        m_connection.Connect();
        m_query.SetConnection(&m_connection);
        m_query.SetSQLText(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            m_query.ParamByName(it.key()).Value = it.value();
        m_query.Open();
    }
    TCvMSQuery& Query() { return m_query; }

private:
    TCvSQLDatabase m_connection;
    TCvMSQuery m_query;
};

// Counts the calls of the suite's server routines while it lives.
class TRoutineCounter
{
public:
    TRoutineCounter()
    {
        const QList<QPair<QString, TCvStoredRoutines::Routine>> routines{
            {QStringLiteral("cvsp_Login"), &TSuiteRoutines::Login},
            {QStringLiteral("cvsp_Logout"), &TSuiteRoutines::Logout},
            {QStringLiteral("cvsp_WriteLoginHistory"), &TSuiteRoutines::WriteLoginHistory},
            {QStringLiteral("cvsp_CheckPasswordStrength"), &TSuiteRoutines::CheckPasswordStrength},
            {QStringLiteral("fncv_CheckPassword"), &TSuiteRoutines::CheckPassword},
            {QStringLiteral("fncv_EncryptPassword"), &TSuiteRoutines::EncryptPassword},
        };
        for (const auto& [name, routine] : routines) {
            TCvStoredRoutines::Register(name,
                                        [this, name = name, routine = routine](QSqlDatabase& db, QVariantMap& params) {
                                            ++m_calls[name];
                                            return routine(db, params);
                                        });
        }
    }
    ~TRoutineCounter() { TSuiteRoutines::RegisterAll(); }
    TRoutineCounter(const TRoutineCounter&) = delete;
    TRoutineCounter& operator=(const TRoutineCounter&) = delete;

    int Calls(const QString& name) const { return m_calls.value(name); }
    int Total() const
    {
        int total = 0;
        for (int calls : m_calls)
            total += calls;
        return total;
    }

private:
    QHash<QString, int> m_calls;
};
