#pragma once

#include "SuiteInstallation.h"

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariant>

class TCvSQLDatabase;

// A shared PostgreSQL installation laid out on the test cluster as the README has the
// administrator lay it out: an owner role that is neither superuser nor CREATEROLE, a UTF-8
// database it owns, the clerks' and the administrators' group roles, the suite's database without
// PUBLIC's advisory locks and large-object creation, setup run as the owner, clerk logins A and B
// (each with its connection limit) bound to their user rows through Users.DbRole, an
// administrator login in the administrators' group, and a role of the cluster outside both groups.
// Every name carries the test process's own suffix, and the database and the roles are dropped
// with the fixture.
class TSharedServerInstallation
{
public:
    static constexpr const char* ClerkAUser = "CLERKA";
    static constexpr const char* ClerkBUser = "CLERKB";
    static constexpr const char* AdministratorUser = "CHIEF";
    // Every login's password (the test cluster trusts its local connections; a settings file
    // still names one).
    static constexpr const char* LoginPassword = "clerk-password";

    // The connections one clerk's login may hold at once.
    static constexpr int LoginConnectionLimit = 8;

    // The README's recipe, step 1, as the cluster's administrator runs it: in the maintenance
    // database, then in the suite's database.
    static QStringList ServerRecipe(const QString& owner, const QString& ownerPassword, const QString& database,
                                    const QString& clerks, const QString& admins);
    static QStringList DatabaseRecipe(const QString& owner);
    // Step 3: a clerk's (or an administrator's) login in its group.
    static QStringList LoginRecipe(const QString& login, const QString& password, const QString& group);

    TSharedServerInstallation();
    ~TSharedServerInstallation();
    TSharedServerInstallation(const TSharedServerInstallation&) = delete;
    TSharedServerInstallation& operator=(const TSharedServerInstallation&) = delete;

    // Lays the installation out; false with Error on failure.
    bool LayOut();
    QString Error() const { return m_error; }

    QString Database() const { return m_database; }
    QString Owner() const { return m_owner; }
    QString OwnerPassword() const { return m_ownerPassword; }
    QString ClerksRole() const { return m_clerks; }
    QString AdminsRole() const { return m_admins; }
    QString ClerkA() const { return m_clerkA; }
    QString ClerkB() const { return m_clerkB; }
    QString Administrator() const { return m_administrator; }
    QString Outsider() const { return m_outsider; }

    // Without "Initial Catalog", logging in as role (with a password when given).
    QString Base(const QString& role, const QString& password = QString()) const;
    // The owner's, as setup runs with it.
    QString InstallerBase() const { return Base(m_owner, m_ownerPassword); }
    QString ConnectionString(const QString& role, const QString& catalog) const;
    // Setup of this installation as its owner runs it, with both group roles.
    TSuiteInstallation Installation() const;
    // The program's connection logging in as role; raises EDatabaseError.
    std::unique_ptr<TCvSQLDatabase> ConnectAs(const QString& role, const QString& catalog) const;

    // One statement as role on a connection of its own; the error text, empty on success.
    QString TryAs(const QString& role, const QString& sql, const QString& catalog = QStringLiteral("PERMITS")) const;
    // The same inside a transaction that is rolled back, so that nothing stays written.
    QString TryRolledBackAs(const QString& role, const QString& sql, const QString& catalog) const;
    // The number of rows one statement as role changed (-1 with the error in error).
    int RowsChangedAs(const QString& role, const QString& sql, const QString& catalog, QString& error) const;
    // A statement as the owner; raises EDatabaseError.
    QVariant OwnerScalar(const QString& catalog, const QString& sql, const QVariantList& values = {}) const;
    void OwnerExec(const QString& catalog, const QString& sql, const QVariantList& values = {}) const;

    // <folder>/Corvane.Cfg/Corvane.ini of a workstation whose program logs in as role (with its password), readable by
    // its account only. Returns the file's name.
    QString WriteWorkstationSettings(const QString& folder, const QString& role, const QString& extraIni) const;

private:
    const QString m_suffix;
    const QString m_database;
    const QString m_owner;
    const QString m_ownerPassword;
    const QString m_clerks;
    const QString m_admins;
    const QString m_clerkA;
    const QString m_clerkB;
    const QString m_administrator;
    const QString m_outsider;
    bool m_created = false;
    QString m_error;
};
