/*
 * Provides the rule fncv_IsJuvenile2 on both back ends. On SQLite it is a C++ scalar function
 * registered on each connection's handle, which reads the juvenile age from SHAREDINI and applies
 * IsJuvenile. On PostgreSQL it is one SQL function of the cfg schema, made by CreateOnServer and
 * tagged with a comment marker; Install only checks that marker there. Both take the age for the
 * role code first, then the "General" row, then a default.
 */
#include "JuvenileFunction.h"

#include "CvExceptions.h"
#include "CvServerFunctions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// ---- SQLite: the rule in C++, registered on each connection ----

QString sqliteText(sqlite3_value* value)
{
    // SQL NULL gives a null pointer, read as a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text) : QString();
}

QDate sqliteDate(sqlite3_value* value)
{
    // An invalid date is what sqliteIsJuvenile treats as missing.
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return QDate();
    return TCvSqlDialect::DateTimeFromDatabase(sqliteText(value)).date();
}

// The juvenile age for a role code, read on the calling connection (SHAREDINI lives in the
// configuration database, attached to every connection); -1 with error set when it cannot be read.
int sqliteJuvenileAge(sqlite3* db, const QString& code, QString& error)
{
    sqlite3_stmt* statement = nullptr;
    // On failure the statement stays null, and finalizing null does nothing.
    if (sqlite3_prepare_v2(db,
                           "SELECT VariableId, VariableValue FROM SHAREDINI "
                           "WHERE VariableGroup = 'JuvenileAges' AND VariableId IN (?1, 'General')",
                           -1, &statement, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return -1;
    }
    const QByteArray codeUtf8 = code.toUtf8();
    sqlite3_bind_text(statement, 1, codeUtf8.constData(), int(codeUtf8.size()), SQLITE_TRANSIENT);
    int forCode = -1;
    int general = -1;
    int step = SQLITE_ROW;
    // A row whose id equals the code (ignoring case) is the code's own age; any other row is
    // "General". An unparsable or NULL value parses to -1 and so counts as absent. Example: code
    // "abc" with rows ABC = " 16" and General = "18" gives 16.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const int age = TJuvenileFunction::ParseJuvenileAge(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
        if (id.compare(code, Qt::CaseInsensitive) == 0)
            forCode = age;
        else
            general = age;
    }
    // Any end other than SQLITE_DONE is a read error.
    if (step != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    if (!error.isEmpty())
        return -1;
    if (forCode >= 0)
        return forCode;
    return general >= 0 ? general : TJuvenileFunction::DefaultJuvenileAge;
}

void sqliteIsJuvenile(sqlite3_context* context, int, sqlite3_value** argv)
{
    // Arguments: date of birth, as-of date, current date, role code; the current date stands in
    // for a NULL as-of date, as COALESCE does on the server.
    const QDate dateOfBirth = sqliteDate(argv[0]);
    QDate asOf = sqliteDate(argv[1]);
    if (!asOf.isValid())
        asOf = sqliteDate(argv[2]);
    // A missing date gives 0, not NULL.
    if (!dateOfBirth.isValid() || !asOf.isValid()) {
        sqlite3_result_int(context, 0);
        return;
    }
    QString error;
    // The calling connection's handle is used, so the age comes from the configuration database
    // attached to it.
    const int age = sqliteJuvenileAge(sqlite3_context_db_handle(context), sqliteText(argv[3]), error);
    if (age < 0) {
        const QByteArray message = QStringLiteral("fncv_IsJuvenile2: %1").arg(error).toUtf8();
        // A failed read fails the statement instead of guessing an age.
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    sqlite3_result_int(context, TJuvenileFunction::IsJuvenile(dateOfBirth, asOf, age) ? 1 : 0);
}

void installSQLite(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The QSQLITE driver's handle is a QVariant holding sqlite3*; any other driver or a closed
    // connection yields null here.
    sqlite3* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3* const*>(handle.constData())
                          : nullptr;
    if (!sqlite)
        throw EDatabaseError(QStringLiteral("Cannot register fncv_IsJuvenile2: the connection is not an open "
                                            "SQLite database."));
    if (sqlite3_create_function_v2(sqlite, "fncv_IsJuvenile2", 4, SQLITE_UTF8, nullptr, &sqliteIsJuvenile, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Cannot register fncv_IsJuvenile2: ") +
                             QString::fromUtf8(sqlite3_errmsg(sqlite)));
}

// ---- PostgreSQL: the same rule as one SQL function of the configuration schema ----

// The comment marks the version that is installed; a changed definition gets a new one.
const char* const postgresMarker = "Corvane fncv_IsJuvenile2 1";
// to_regprocedure resolves by argument types, so these must match the CREATE's parameters;
// "timestamp" there is timestamp without time zone.
const char* const postgresSignature = "cfg.fncv_isjuvenile2(timestamp without time zone, timestamp without time zone, "
                                      "timestamp without time zone, text)";
// citext makes the code comparison ignore case, the ORDER BY puts the code's own row before
// "General", the regex skips unparsable values and 18 is the default.
const char* const postgresFunction = R"SQL(
CREATE OR REPLACE FUNCTION cfg.fncv_isjuvenile2(dob timestamp, asofdate timestamp, currentdate timestamp,
                                                 code text)
RETURNS integer LANGUAGE sql STABLE AS $juvenile$
SELECT CASE
    WHEN dob IS NULL OR COALESCE(asofdate, currentdate) IS NULL THEN 0
    WHEN COALESCE(asofdate, currentdate)::date < (dob::date + make_interval(years => COALESCE((
        SELECT trim(s.VariableValue)::integer
        FROM cfg.SHAREDINI s
        WHERE s.VariableGroup = 'JuvenileAges'
          AND (s.VariableId = code::public.citext OR s.VariableId = 'General')
          AND trim(s.VariableValue) ~ '^[0-9]{1,3}$'
        ORDER BY (s.VariableId = code::public.citext) DESC
        LIMIT 1), 18)))::date THEN 1
    ELSE 0
END
$juvenile$)SQL";

void execOrThrow(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw EDatabaseError(QStringLiteral("Cannot create the function cfg.fncv_IsJuvenile2: ") +
                             query.lastError().text());
}

bool postgresInstalled(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // A missing function gives NULL from to_regprocedure and so no description; that, or another
    // version's marker, yields false.
    if (!query.exec(QStringLiteral("SELECT obj_description(to_regprocedure('%1'), 'pg_proc')")
                        .arg(QLatin1String(postgresSignature))))
        throw EDatabaseError(query.lastError().text());
    return query.next() && query.value(0).toString() == QLatin1String(postgresMarker);
}

} // namespace

// Nothing is created here: a PostgreSQL server without the current version raises with
// TCvServerFunctions' message.
void TJuvenileFunction::Install(TCvSQLDatabase* db)
{
    QSqlDatabase& connection = db->Db();
    if (!db->Dialect().IsPostgreSQL())
        installSQLite(connection);
    else if (!postgresInstalled(connection))
        throw EDatabaseError(TCvServerFunctions::MissingMessage(QStringLiteral("the function cfg.fncv_IsJuvenile2")));
}

void TJuvenileFunction::CreateOnServer(QSqlDatabase& db)
{
    QSqlQuery query(db);
    execOrThrow(query, QString::fromLatin1(postgresFunction));
    // The marker is written only after CREATE succeeds, since COMMENT needs the function to exist.
    execOrThrow(query,
                QStringLiteral("COMMENT ON FUNCTION %1 IS %2")
                    .arg(QLatin1String(postgresSignature), TCvSqlDialect::QuotedString(QLatin1String(postgresMarker))));
}

// Example: born 2006-03-10 with age 18 reaches 2024-03-10; as of 2024-03-09 the result is true, as
// of 2024-03-10 false.
bool TJuvenileFunction::IsJuvenile(const QDate& dateOfBirth, const QDate& asOfDate, int juvenileAge)
{
    if (!dateOfBirth.isValid() || !asOfDate.isValid())
        return false;
    // The day of the birthday that reaches the age is no longer juvenile; a 29 February birthday
    // is reached on 28 February of other years, as on the server.
    return asOfDate < dateOfBirth.addYears(juvenileAge);
}

// Accepts one to three digits around blanks, as the server's regex: " 016 " gives 16, "19a" or ""
// gives -1.
int TJuvenileFunction::ParseJuvenileAge(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString trimmed = value.trimmed();
    return digits.match(trimmed).hasMatch() ? trimmed.toInt() : -1;
}
