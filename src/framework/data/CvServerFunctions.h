#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A step the program takes with more rights than a clerk holds: next numbers, login history and
// login failures, a user's own password, record-lock holders, attachment objects. On PostgreSQL
// the installation creates each as a function owned by the installer (SECURITY DEFINER, fixed
// search_path) that only the clerks' group may execute; on SQLite the data folder's group shares
// the files, so the same statement runs as it stands.
struct TCvServerFunction
{
    QString Schema;     // where the function lives, lower case ("empmast", "public")
    QString Name;       // cv_...
    QString Parameters; // PostgreSQL parameter list, "name text, at timestamp"
    QString Returns;    // PostgreSQL return type ("integer", "void", "trigger", ...)
    QString Language;   // "sql" or "plpgsql"
    // PostgreSQL body, $1... for the parameters, %CLERKS% for the clerks' role, %NOW% (or
    // %NOW+n minutes%), %YEAR% and %SESSION_USER% for the server's clock and the calling login; a
    // "sql" body is also what SQLite runs (this computer's clock, the operating-system account),
    // statement by statement where several end in ";" at a line's end
    QString Body;
    QString SQLiteStatement; // what SQLite runs when it differs from Body ($1...)
    QString Settings = {};   // PostgreSQL: settings the function runs with ("lock_timeout = '1s'")

    QString QualifiedName() const { return Schema + QLatin1Char('.') + Name; }
    // CREATE OR REPLACE FUNCTION ... for the installation; clerksRole fills %CLERKS%.
    QString Definition(const QString& clerksRole) const;
};

class TCvServerFunctions
{
public:
    // Every function the program calls, in the order the installation creates them.
    static const QList<TCvServerFunction>& All();
    static const TCvServerFunction& Find(const QString& name);
    // Signatures ("schema.name(types)") older installations created and the current list replaced.
    static QStringList Retired();
    // The triggers that call the trigger functions of All(), created after them.
    static QStringList Triggers();

    // Runs one on the connection (on SQLite, the connection of the function's database) and
    // returns the first column of its first row, null without one. Raises EDatabaseError; a
    // function missing from a PostgreSQL database laid out by an older setup is named with what
    // to do.
    static QVariant Call(QSqlDatabase& db, const QString& name, const QVariantList& arguments);

    // What the program says when the installation lacks the server functions it needs.
    static QString MissingMessage(const QString& what);
};
