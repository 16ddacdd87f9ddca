#pragma once

#include <QDate>
#include <QString>

class QSqlDatabase;
class TCvSQLDatabase;

// The suite's juvenile test, CFG.dbo.fncv_IsJuvenile2(DOB, AsOfDate, CurrentDate, Code), callable
// from the SQL of any connection that installed it: 1 when a person born on DOB was younger than
// the juvenile age of Code on AsOfDate (CurrentDate when AsOfDate is null), else 0; 0 when DOB or
// both dates are null. The juvenile ages are the shared settings "JuvenileAges" / Code, else
// "JuvenileAges" / "General", else 18. Only the dates count, never the time of day.
//
// SQLite keeps functions per connection, so each connection registers the C++ rule; PostgreSQL
// gets one SQL function in the configuration schema, which setup creates: a clerk's login may
// create nothing. Both follow the same rule, which the tests hold them to.
class TJuvenileFunction
{
public:
    static constexpr int DefaultJuvenileAge = 18;

    // Makes the function available on the connection (connects it when needed): registers it on
    // SQLite, finds setup's on PostgreSQL. Raises EDatabaseError when it cannot, naming an
    // installation laid out by an older setup as such.
    static void Install(TCvSQLDatabase* db);
    // Setup's part on PostgreSQL: creates or renews the function in the configuration schema.
    static void CreateOnServer(QSqlDatabase& db);

    // The rule itself.
    static bool IsJuvenile(const QDate& dateOfBirth, const QDate& asOfDate, int juvenileAge);
    // A stored juvenile age: digits only, surrounding blanks allowed; -1 for anything else.
    static int ParseJuvenileAge(const QString& value);
};
