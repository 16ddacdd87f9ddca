#pragma once

#include "CvConnectionString.h"
#include "SuiteInstallation.h"

#include <QString>
#include <QTemporaryDir>

// A fresh suite installation for one test: an SQLite data folder in a temporary folder, or a new
// PostgreSQL database on the cluster scripts/test started. PR_TEST_BACKEND chooses the back end.
class TTestDatabase
{
public:
    TTestDatabase();
    ~TTestDatabase();
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    static TCvProvider Backend();
    static QString BackendName();

    bool IsValid() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }

    // Without "Initial Catalog".
    QString BaseConnectionString() const { return m_base; }
    QString ConnectionString(const QString& catalog) const;
    // What a program connecting through the settings file derives: the ConnectLib row (without a
    // login) with the workstation's login.
    QString ProgramConnectionString(const QString& catalog) const;
    // Every suite database with its tables and ConnectLib rows: a fresh copy of the suite the test
    // program laid out once. False (with Error) on failure.
    bool CreateSuite();
    // PostgreSQL: the group role the installation's grants name.
    QString ClerksRole() const { return m_clerksRole; }
    // Setup of this installation, as it runs again over the copy.
    TSuiteInstallation Installation() const;
    // A temporary folder for files the test lays out (settings files, program folders).
    QString Folder() const { return m_folder.path(); }
    // Writes <Folder>/Corvane.Cfg/Corvane.ini naming the CFG database, plus extra INI text.
    QString WriteSettingsFile(const QString& extra = QString()) const;

private:
    QTemporaryDir m_folder;
    QString m_base;
    QString m_pgDatabase;
    QString m_clerksRole;
    QString m_error;
};
