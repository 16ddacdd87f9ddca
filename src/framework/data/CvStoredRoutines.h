#pragma once

#include <functional>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// The suite's server routines (stored procedures and scalar functions). They are implemented in
// C++ by the suite's stand-in library and registered here by name; TCvMSStoredProc and the
// callers reach them only through this registry, so the framework never depends on the suite.
//
// A routine receives the connection it is called on and its parameters by name (without "@";
// in/out parameters are written back into the map) and returns its RETURN_VALUE.
class TCvStoredRoutines
{
public:
    using Routine = std::function<QVariant(QSqlDatabase& db, QVariantMap& params)>;

    // Names are matched without regard to case, without a ";1" group suffix and without a
    // "db.dbo." prefix.
    static void Register(const QString& name, Routine routine);
    static bool Exists(const QString& name);
    // Raises EDatabaseError naming the routine when it is unknown.
    static QVariant Call(const QString& name, QSqlDatabase& db, QVariantMap& params);
    static QString NormalizedName(const QString& name);
};
