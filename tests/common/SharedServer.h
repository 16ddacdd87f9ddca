#pragma once

#include "SuiteInstallation.h"

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariant>

class TCvSQLDatabase;

// A shared PostgreSQL installation laid out on the test cluster as the README has the
// administrator lay it out: the README's own SQL blocks of the cluster's administrator (steps 1 and
// 3) run with the test's names in place of the README's, setup (step 2) run as the owner, clerk
// logins A and B bound to their user rows through Users.DbRole, an administrator login in the
// administrators' group, and a role of the cluster outside both groups. Every name carries the test
// process's own suffix, and the database and the roles are dropped with the fixture.
class TSharedServerInstallation
{
public:
    static constexpr const char* ClerkAUser = "CLERKA";
    static constexpr const char* ClerkBUser = "CLERKB";
    static constexpr const char* AdministratorUser = "CHIEF";
    // Every login's password (the test cluster trusts its local connections; a settings file
    // still names one).
    static constexpr const char* LoginPassword = "clerk-password";

    // The connections one clerk's login may hold at once, in place of the README's.
    static constexpr int LoginConnectionLimit = 8;

    // The temporary files one session of a clerk's login may write, in place of the README's.
    static constexpr const char* LoginTempFileLimit = "2MB";

    // The names the README's recipe uses, as one test has them.
    struct TRecipeNames
    {
        QString Owner;
        QString OwnerPassword;
        QString Database;
        QString Clerks;
        QString Admins;
    };
    // The statements of the README's recipe that the cluster's administrator runs, each as its
    // marked block stands with the test's names: step 1 in the maintenance database, then in the
    // suite's database, and step 3 for one login in its group. A block that is missing or no longer
    // reads as the test expects ends the test at once, naming the README.
    static QStringList ServerRecipe(const TRecipeNames& names);
    static QStringList DatabaseRecipe(const TRecipeNames& names);
    static QStringList LoginRecipe(const TRecipeNames& names, const QString& login, const QString& password,
                                   const QString& group);
    // Runs them one by one as the cluster's administrator in database; the first error, empty on success.
    static QString RunRecipe(const QStringList& statements, const QString& database);

    TSharedServerInstallation();
    ~TSharedServerInstallation();
    TSharedServerInstallation(const TSharedServerInstallation&) = delete;
    TSharedServerInstallation& operator=(const TSharedServerInstallation&) = delete;

    // Lays the installation out; false with Error on failure.
    bool LayOut();
    TRecipeNames Names() const { return {m_owner, m_ownerPassword, m_database, m_clerks, m_admins}; }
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
