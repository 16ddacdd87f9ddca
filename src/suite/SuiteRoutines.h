#pragma once

#include <QSqlDatabase>
#include <QVariant>
#include <QVariantMap>

// The suite's server routines, implemented over the stand-in tables and registered with
// TCvStoredRoutines under the names the program calls. Each takes its parameters by name (in any
// case, with or without "@"), writes its in/out parameters back into the map and returns its
// RETURN_VALUE. Database errors are raised as EDatabaseError.
//
// Linking pr_suite registers them before main() runs (the library's link options keep this file
// in every program), so callers only ever go through TCvStoredRoutines.
class TSuiteRoutines
{
public:
    // Results of cvsp_GetNextNumber; NextNumber then holds a short description.
    enum NextNumberResult
    {
        nnSuccess = 0,
        nnNoNumberType = 1,
        nnNoAgency = 2,
        nnInvalidNumberType = 3,
        nnInvalidAgency = 4,
        nnSeriesExhausted = 5,
        nnInvalidYear = 6, // the workstation's year is not next to the server's
    };

    // Registers every routine with TCvStoredRoutines; each program over the suite's databases calls
    // it at start. Repeating it is harmless.
    static void RegisterAll();

    // Employee database.
    static QVariant Login(QSqlDatabase& db, QVariantMap& params);
    static QVariant Logout(QSqlDatabase& db, QVariantMap& params);
    static QVariant WriteLoginHistory(QSqlDatabase& db, QVariantMap& params);
    static QVariant CheckPasswordStrength(QSqlDatabase& db, QVariantMap& params);
    static QVariant CheckPassword(QSqlDatabase& db, QVariantMap& params);
    static QVariant EncryptPassword(QSqlDatabase& db, QVariantMap& params);
    // Configuration database.
    static QVariant GetNextNumber(QSqlDatabase& db, QVariantMap& params);
    static QVariant GetUniqueID(QSqlDatabase& db, QVariantMap& params);
    // Warrants (arrest database). In: MNINo. Returns the person's active warrants.
    static QVariant GetActiveWarrantCountByMNINo(QSqlDatabase& db, QVariantMap& params);
    // Name index. In: MNINo. Returns 1 when the person is named by an active warrant, else 0.
    static QVariant CalcWarActInvolvmt(QSqlDatabase& db, QVariantMap& params);
    // Records (offense database). In: MNINo, AsOf. The person's field-interview requests and
    // trespass warnings in force on that date.
    static QVariant GetActiveFieldInterviewRequestCountByMNINo(QSqlDatabase& db, QVariantMap& params);
    static QVariant GetActiveTrespassWarningCountByMNINo(QSqlDatabase& db, QVariantMap& params);
};
