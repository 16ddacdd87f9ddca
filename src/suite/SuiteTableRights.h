#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A right a group role holds on one table beyond reading it: privileges as GRANT writes them, for
// the whole row ("INSERT, UPDATE, DELETE") or for columns ("UPDATE (RotationAngle)").
struct TSuiteTableRight
{
    QString Table; // schema.table
    QString Privileges;
};

// What the group roles of a shared server may write. Both read every table of the suite's schemas;
// the clerks' group writes the records of a clerk's work, the administrators' group (a member of
// the clerks') also the configuration its windows change and the report catalogue. Every other table is read only to
// both: the code lists and the rest of the suite's data are the owner's to load, and next numbers, users, login history
// and failures change only through the installation's server functions.
class TSuiteTableRights
{
public:
    static const QList<TSuiteTableRight>& Clerks();
    static const QList<TSuiteTableRight>& Administrators();
    // The statements that take back every right the two roles held on the tables of schemas and
    // give exactly these. clerks and admins are quoted identifiers. Run within one transaction, so
    // that no session ever sees the roles without their rights or with more.
    static QStringList Statements(const QStringList& schemas, const QString& clerks, const QString& admins);
};
