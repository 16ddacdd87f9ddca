#include "CvServerFunctions.h"

#include "CvExceptions.h"
#include "CvSqlDialect.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QList<TCvServerFunction> definitions()
{
    return {
        // One statement takes the number, so concurrent callers never share one.
        {QStringLiteral("cfg"),
         QStringLiteral("cv_next_number"),
         QStringLiteral("unique_key text, agency text, number_type text, number_year integer, last_sequence integer"),
         QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral("INSERT INTO CfgNextNumber (UniqueKey, AGENCY, TYPE, NUMBERYEAR, LASTNUMBER) "
                        "VALUES ($1, $2, $3, $4, 1) "
                        "ON CONFLICT (AGENCY, TYPE, NUMBERYEAR) DO UPDATE "
                        "SET LASTNUMBER = CfgNextNumber.LASTNUMBER + 1 "
                        "WHERE CfgNextNumber.LASTNUMBER < $5 "
                        "RETURNING LASTNUMBER"),
         {}},
        {QStringLiteral("empmast"),
         QStringLiteral("cv_write_login_history"),
         QStringLiteral("unique_key text, session_key text, user_name text, success integer, primary_login integer, "
                        "module_name text, module_version text, computer_name text, os_user_name text, "
                        "login_time timestamp, message text"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("INSERT INTO LoginHistory (UniqueKey, LoginSessionKey, UserName, Success, PrimaryLogin, "
                        "ModuleName, ModuleVersion, ComputerName, OSUserName, LoginTime, Message) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"),
         {}},
        {QStringLiteral("empmast"),
         QStringLiteral("cv_end_login"),
         QStringLiteral("logout_time timestamp, session_key text"),
         QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral("UPDATE LoginHistory SET LogoutTime = $1 WHERE LoginSessionKey = $2 AND LogoutTime IS NULL "
                        "RETURNING 1"),
         {}},
        // The count of wrong passwords in a row for one name; the last allowed one locks the name
        // until locked_until and starts the count again.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_count_login_failure"),
         QStringLiteral("user_name public.citext, locked_until timestamp, failure_limit integer"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("INSERT INTO LoginFailures (UserName, FailedCount, LockedUntil) "
                        "VALUES ($1, CASE WHEN $3 <= 1 THEN 0 ELSE 1 END, CASE WHEN $3 <= 1 THEN $2 END) "
                        "ON CONFLICT (UserName) DO UPDATE SET "
                        "FailedCount = CASE WHEN LoginFailures.FailedCount + 1 >= $3 THEN 0 "
                        "ELSE LoginFailures.FailedCount + 1 END, "
                        "LockedUntil = CASE WHEN LoginFailures.FailedCount + 1 >= $3 THEN $2 "
                        "ELSE LoginFailures.LockedUntil END"),
         {}},
        {QStringLiteral("empmast"),
         QStringLiteral("cv_clear_login_failures"),
         QStringLiteral("user_name public.citext"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("DELETE FROM LoginFailures WHERE UserName = $1"),
         {}},
        // A user row changes its password only for the database role it is bound to (or for the
        // installer); with one shared login, the program's own check is all there is.
        {QStringLiteral("empmast"), QStringLiteral("cv_set_password"),
         QStringLiteral("user_name public.citext, password_hash text, changed_at timestamp"), QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral(
             "UPDATE Users SET EncryptedPassword = $2, PwdLastChanged = $3, PwdChangeNow = 0 "
             "WHERE UserName = $1 AND (DbRole = session_user OR pg_has_role(session_user, current_user, 'MEMBER')) "
             "RETURNING 1"),
         QStringLiteral("UPDATE Users SET EncryptedPassword = $2, PwdLastChanged = $3, PwdChangeNow = 0 "
                        "WHERE UserName = $1 RETURNING 1")},
        // Record-lock holders: a row is written only with the advisory lock granted, and removed
        // only by the session that holds it.
        {QStringLiteral("public"), QStringLiteral("cv_take_record_lock"),
         QStringLiteral("lock_key bigint, lock_name text, database_name text, table_name text, unique_key text, "
                        "computer_name text, user_name text, program_name text, time_locked timestamp"),
         QStringLiteral("boolean"), QStringLiteral("sql"),
         QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock($1) AS got) "
                        "INSERT INTO cv_record_locks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
                        "UserName, ProgramName, TimeLocked, HolderPid) "
                        "SELECT $2, $3, $4, $5, $6, $7, $8, $9, pg_backend_pid() FROM l WHERE l.got "
                        "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = EXCLUDED.DatabaseName, "
                        "TableName = EXCLUDED.TableName, UniqueKey = EXCLUDED.UniqueKey, "
                        "ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
                        "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked, "
                        "HolderPid = EXCLUDED.HolderPid RETURNING true"),
         QString()},
        {QStringLiteral("public"), QStringLiteral("cv_release_record_lock"),
         QStringLiteral("lock_name text, lock_key bigint"), QStringLiteral("boolean"), QStringLiteral("sql"),
         QStringLiteral("WITH d AS (DELETE FROM cv_record_locks WHERE LockName = $1 AND HolderPid = pg_backend_pid()) "
                        "SELECT pg_advisory_unlock($2)"),
         QString()},
        // Rows of holders whose sessions ended without releasing (a crash, a lost network).
        {QStringLiteral("public"), QStringLiteral("cv_clear_stale_record_locks"), QString(), QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral(
             "DELETE FROM cv_record_locks l WHERE NOT EXISTS (SELECT 1 FROM pg_locks p "
             "WHERE p.locktype = 'advisory' AND p.granted AND p.database = (SELECT oid FROM pg_database "
             "WHERE datname = current_database()) AND ((p.classid::bigint << 32) | p.objid::bigint) = ('x' || "
             "left(encode(sha256(convert_to(l.LockName, 'UTF8')), 'hex'), 16))::bit(64)::bigint)"),
         QString()},
        // Attachment objects belong to the installer and are opened to the clerks' group, so that any
        // clerk reads, rewrites and (through the row's trigger) unlinks any clerk's attachment.
        {QStringLiteral("public"), QStringLiteral("cv_new_attachment_object"), QString(), QStringLiteral("oid"),
         QStringLiteral("plpgsql"),
         QStringLiteral("DECLARE\n    blob oid;\nBEGIN\n    blob := lo_create(0);\n"
                        "    EXECUTE format('GRANT SELECT, UPDATE ON LARGE OBJECT %s TO %I', blob, '%CLERKS%');\n"
                        "    RETURN blob;\nEND"),
         QString()},
        // The length of a large object without reading it; NULL for a null or missing object, so
        // that one dangling oid never breaks a whole list.
        {QStringLiteral("public"), QStringLiteral("cv_blob_size"), QStringLiteral("blob oid"), QStringLiteral("bigint"),
         QStringLiteral("plpgsql"),
         QStringLiteral(
             "DECLARE\n    fd integer;\n    size bigint;\nBEGIN\n"
             "    IF blob IS NULL OR NOT EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = blob) THEN\n"
             "        RETURN NULL;\n    END IF;\n    fd := lo_open(blob, 262144);\n"
             "    size := lo_lseek64(fd, 0, 2);\n    PERFORM lo_close(fd);\n    RETURN size;\nEND"),
         QString()},
        // Unlinks the object a row lets go of (update of the column, delete of the row).
        {QStringLiteral("public"), QStringLiteral("cv_unlink_attachment"), QString(), QStringLiteral("trigger"),
         QStringLiteral("plpgsql"),
         QStringLiteral("BEGIN\n    IF OLD.attachment IS NOT NULL\n"
                        "       AND (TG_OP = 'DELETE' OR NEW.attachment IS DISTINCT FROM OLD.attachment)\n"
                        "       AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.attachment) THEN\n"
                        "        PERFORM lo_unlink(OLD.attachment);\n    END IF;\n    RETURN NULL;\nEND"),
         QString()},
        // The one kind of shared setting a clerk's program writes: a capture setting of a
        // workstation, in the group and under the names the program uses. The group and the form
        // of the identifier are the server's; every other setting is the administrators'.
        {QStringLiteral("cfg"), QStringLiteral("cv_write_workstation_setting"),
         QStringLiteral("setting text, computer_name text, setting_value text, unique_key text"),
         QStringLiteral("void"), QStringLiteral("plpgsql"),
         QStringLiteral(
             "BEGIN\n"
             "    IF setting IS NULL OR setting NOT IN ('RotationAngle', 'VideoDeviceName', 'VideoInput', "
             "'VideoSize', 'VideoSubtype')\n"
             "       OR coalesce(length(computer_name), 0) NOT BETWEEN 1 AND 64\n"
             "       OR length(setting_value) > 255 THEN\n"
             "        RAISE EXCEPTION 'No workstation setting % for computer %', setting, computer_name\n"
             "            USING ERRCODE = 'invalid_parameter_value';\n"
             "    END IF;\n"
             "    INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey)\n"
             "    VALUES ('VideoCapture', setting || ' (' || computer_name || ')', setting_value, unique_key)\n"
             "    ON CONFLICT (VariableGroup, VariableId) DO UPDATE SET VariableId = EXCLUDED.VariableId,\n"
             "        VariableValue = EXCLUDED.VariableValue;\nEND"),
         QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                        "VALUES ('VideoCapture', $1 || ' (' || $2 || ')', $3, $4) "
                        "ON CONFLICT (VariableGroup, VariableId) DO UPDATE SET VariableId = excluded.VariableId, "
                        "VariableValue = excluded.VariableValue")},
    };
}

// $1 ... become plain placeholders, with the arguments bound in the order they appear (a
// parameter used twice is bound twice).
QString sqliteStatement(const TCvServerFunction& function, const QVariantList& arguments, QVariantList& bound)
{
    static const QRegularExpression parameter(QStringLiteral("\\$(\\d+)"));
    const QString& text = function.SQLiteStatement.isEmpty() ? function.Body : function.SQLiteStatement;
    QString statement;
    qsizetype from = 0;
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype index = match.captured(1).toInt() - 1;
        if (index < 0 || index >= arguments.size())
            throw EDatabaseError(QStringLiteral("%1 needs more arguments.").arg(function.Name));
        statement += QStringView(text).mid(from, match.capturedStart() - from) + QLatin1Char('?');
        bound.append(arguments[index]);
        from = match.capturedEnd();
    }
    return statement + QStringView(text).mid(from);
}
} // namespace

QString TCvServerFunction::Definition(const QString& clerksRole) const
{
    QString body = Body;
    body.replace(QLatin1String("%CLERKS%"), clerksRole);
    const QString tag = QStringLiteral("$cv$");
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1(%2) RETURNS %3 LANGUAGE %4 SECURITY DEFINER "
                          "SET search_path = %5, public, pg_temp AS %6\n%7\n%6")
        .arg(QualifiedName(), Parameters, Returns, Language, Schema, tag, body);
}

const QList<TCvServerFunction>& TCvServerFunctions::All()
{
    static const QList<TCvServerFunction> functions = definitions();
    return functions;
}

const TCvServerFunction& TCvServerFunctions::Find(const QString& name)
{
    for (const TCvServerFunction& function : All())
        if (function.Name == name)
            return function;
    throw EDatabaseError(QStringLiteral("No server function %1 is known.").arg(name));
}

QString TCvServerFunctions::MissingMessage(const QString& what)
{
    return QStringLiteral("This database was laid out by an older setup and lacks %1. "
                          "Ask your administrator to run permits-setup for this installation again.")
        .arg(what);
}

QVariant TCvServerFunctions::Call(QSqlDatabase& db, const QString& name, const QVariantList& arguments)
{
    const TCvServerFunction& function = Find(name);
    const bool postgres = TCvSqlDialect::For(db).IsPostgreSQL();
    QString sql;
    QVariantList bound = arguments;
    if (postgres) {
        QStringList placeholders;
        for (qsizetype i = 0; i < arguments.size(); ++i)
            placeholders.append(QStringLiteral("?"));
        sql = QStringLiteral("SELECT ") + function.QualifiedName() + QLatin1Char('(') +
              placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        bound.clear();
        sql = sqliteStatement(function, arguments, bound);
    }
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    for (const QVariant& argument : bound)
        query.addBindValue(argument);
    if (!query.exec()) {
        // 42883: undefined_function
        if (postgres && query.lastError().nativeErrorCode() == QLatin1String("42883"))
            throw EDatabaseError(MissingMessage(QStringLiteral("the server function ") + function.QualifiedName()));
        throw EDatabaseError(query.lastError().text() + QStringLiteral("\nSQL: ") + sql);
    }
    QVariant result;
    if (query.next())
        result = query.value(0);
    // SQLite commits the statement's own transaction only when the statement is reset.
    query.finish();
    return result;
}
