/*
 * Builds a suite installation for camera tests and holds the server access and configuration
 * modules that camera code reaches through the globals dtmAccess and dtmMastCfg. Create makes a
 * fresh copy of the suite and writes its settings file. It then sets the program file name and
 * computer name to a program folder inside the test folder and adds two agencies, an employee of
 * AB and that employee's Users row. Last, it sets up both modules and their globals. Destroy
 * clears the globals before freeing what they point at, and InsertCamera and Count work on the CFG
 * connection.
 */
#pragma once

#include "CvApplication.h"
#include "CvDBLib.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmAccess.h"
#include "dmMastCfg.h"
#include "TestDatabase.h"

#include <memory>
#include <QDir>

// A suite installation with two agencies (XY primary, AB) and the clerk of AB logged in, with the
// server access and configuration modules the camera code reaches through their globals.
class TCameraSuite
{
public:
    // Owns the temporary folder and the database, so Destroy resets it last, after every
    // connection into it is closed.
    std::unique_ptr<TTestDatabase> db;
    std::unique_ptr<TCvSQLDatabase> cfg;
    std::unique_ptr<TdtmAccess> access;
    std::unique_ptr<TdtmMastCfg> mastCfg;

    // Returns the error text, empty on success. On failure nothing after the copy is done, and no
    // global is set.
    QString Create(const QString& userName = QStringLiteral("CLERK"))
    {
        db = std::make_unique<TTestDatabase>();
        if (!db->CreateSuite())
            return db->Error();
        db->WriteSettingsFile();
        const QString programFolder = QDir(db->Folder()).filePath(QStringLiteral("CORVANE.APP"));
        QDir().mkpath(programFolder);
        TCvSystemInfo::SetProgramFileName(QDir(programFolder).filePath(QStringLiteral("Permits")));
        TCvSystemInfo::SetComputerName(QStringLiteral("DESK-1"));
        cfg = Connect("CFG");
        const QString agency =
            QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\") VALUES (?, ?, ?, ?)");
        cfg->ExecSQL(agency, {QStringLiteral("agency-xy"), QStringLiteral("XY"), QStringLiteral("Sheriff"), 1});
        cfg->ExecSQL(agency, {QStringLiteral("agency-ab"), QStringLiteral("AB"), QStringLiteral("Police"), 0});
        const auto empMast = Connect("EMPMAST");
        empMast->ExecSQL(
            QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, PrimaryAgency) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("emp-100"), QStringLiteral("100"), QStringLiteral("CLERK"), QStringLiteral("AB")});
        // The Users row ties the name CLERK to PerNo 100, the employee whose primary agency is AB.
        empMast->ExecSQL(QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo) VALUES (?, ?, ?)"),
                         {QStringLiteral("user-100"), QStringLiteral("CLERK"), QStringLiteral("100")});
        access = std::make_unique<TdtmAccess>();
        dtmAccess = access.get();
        // An empty userName leaves the access module without a user.
        if (!userName.isEmpty())
            access->SetUserName(userName, false);
        mastCfg = std::make_unique<TdtmMastCfg>();
        dtmMastCfg = mastCfg.get();
        return QString();
    }

    void Destroy()
    {
        // The globals are cleared before the objects are freed, so neither one points at a deleted
        // object.
        dtmMastCfg = nullptr;
        dtmAccess = nullptr;
        mastCfg.reset();
        access.reset();
        cfg.reset();
        db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
        TCvSystemInfo::SetComputerName(QString());
    }

    std::unique_ptr<TCvSQLDatabase> Connect(const char* catalog) const
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        // Uses the test database's plain connection string for the catalog, not the one a program
        // derives from the settings file.
        conn->SetConnectString(db->ConnectionString(QLatin1String(catalog)));
        conn->Connect();
        return conn;
    }

    void InsertCamera(const QString& name, const QString& url, const QString& agencyKey = QStringLiteral("agency-ab"),
                      const QVariant& rotation = QVariant(), const QString& userName = QString(),
                      const QString& password = QString())
    {
        cfg->ExecSQL(QStringLiteral("INSERT INTO CfgIPCamera (UniqueKey, CameraName, CameraURL, UserName, Password, "
                                    "RotationAngle, AgencyFKey) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {NewUniqueKey(), name, url, userName, password, rotation, agencyKey});
    }

    int Count(const QString& sql, const QVariantList& values = {}) const
    {
        // toInt turns a value that is not a number into 0.
        return QueryScalar(cfg.get(), sql, values).toInt();
    }
};
