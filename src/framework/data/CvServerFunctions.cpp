#include "CvServerFunctions.h"

#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvSqlDialect.h"

#include <pwd.h>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <unistd.h>

namespace {
// The advisory-lock key of a lock name: the first 8 bytes of its SHA-256.
QString lockKeyOf(const QString& lockName)
{
    return QStringLiteral("('x' || left(encode(sha256(convert_to(%1, 'UTF8')), 'hex'), 16))::bit(64)::bigint")
        .arg(lockName);
}

QString number(int value)
{
    return QString::number(value);
}

// What one login may hold at once or leave behind: record locks (generous for a clerk with several
// programs open) and rows of wrong passwords.
constexpr int kRecordLocksPerLogin = 200;
constexpr int kFailureRowsPerLogin = 300;
// The widths the functions hold text arguments to, since the stand-in tables' text columns declare
// none: a key, a user name as the suite's programs show one, a workstation's name, a program's file
// name and version as the login routines pass them, a history message as long as the login
// routine's refusal text, a password hash and a setting's value with room to spare, a lock name
// ("##LOCK-" and a database, a table and a key, each whole). A name or key past its width matches
// nothing, and is checked before any row is compared with it (citext folds both sides at every
// comparison, so a megabyte name would cost a megabyte per row).
constexpr int kKeyWidth = 22;
constexpr int kUserNameWidth = 30;
constexpr int kComputerNameWidth = 64;
constexpr int kModuleWidth = 128;
constexpr int kMessageWidth = 300;
constexpr int kPasswordHashWidth = 255;
constexpr int kSettingValueWidth = 255;
constexpr int kLockNameWidth = 255;
// The first half of the key that makes one login's lock calls take turns; keys of the (int, int)
// form never meet the (bigint) keys of record locks.
constexpr int kLockCallsClass = 0x43564C4B;
// The first half of the key a transaction holds while it changes the holder row of a lock name, so
// that another caller is refused at once rather than waiting for that transaction to end (a clerk's
// open transaction in a SQL tool may last all day).
constexpr int kHolderRowClass = 0x43564852;
// How long a lock call waits for anything another transaction holds: a program's lock calls last
// milliseconds, so a longer wait is somebody's open transaction, and the answer is "refused".
const QString kLockCallWaitTime = QStringLiteral("1s");
const QString kLockCallWait = QStringLiteral("lock_timeout = '") + kLockCallWaitTime + QLatin1Char('\'');

QString holderRowKey(const QString& lockName)
{
    return QStringLiteral("%1, hashtext(%2)").arg(number(kHolderRowClass), lockName);
}

// How many holder-row keys this session's transaction holds: one transaction (a clerk's kept open,
// taking and sweeping name after name) holds no more than one login holds record locks, so that it
// cannot fill the server's lock table.
QString holderRowKeysHeld()
{
    return QStringLiteral("(SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() AND locktype = 'advisory' "
                          "AND objsubid = 2 AND classid = %1)")
        .arg(number(kHolderRowClass));
}

// The holder row's key at once or not at all, in a block whose other statements (body) run only
// with it; otherwise runs when another transaction holds it. The installer may wait for an
// (int, int) key, not try one, so the wait is cut to the shortest time-out there is.
QString withHolderRowKey(const QString& lockName, const QString& body, const QString& otherwise)
{
    return QStringLiteral("    PERFORM set_config('lock_timeout', '1ms', true);\n"
                          "    BEGIN\n        PERFORM pg_advisory_xact_lock(%1);\n%2"
                          "    EXCEPTION WHEN lock_not_available THEN\n        %3\n    END;\n"
                          "    PERFORM set_config('lock_timeout', '%4', true);\n")
        .arg(holderRowKey(lockName), body, otherwise, kLockCallWaitTime);
}

// The capture settings a clerk's program writes for its workstation, and when the arguments are
// acceptable ($1 the setting, $2 the computer, $3 the value, $4 the key), on both back ends.
QString workstationSettingAccepted(const QString& setting, const QString& computer, const QString& value,
                                   const QString& key)
{
    return setting +
           QStringLiteral(" IN ('RotationAngle', 'VideoDeviceName', 'VideoInput', 'VideoSize', 'VideoSubtype') "
                          "AND coalesce(length(%1), 0) BETWEEN 1 AND %2 AND coalesce(length(%3), 0) <= %4 "
                          "AND coalesce(length(%5), 0) BETWEEN 1 AND %6")
               .arg(computer, number(kComputerNameWidth), value, number(kSettingValueWidth), key, number(kKeyWidth));
}

// The arguments are checked before anything is taken. One login's calls take turns, whatever its
// sessions, and the keys it holds in this database are counted in the server's own lock table, so
// that keys a failed statement left without a row count too. A key this session holds already is
// not taken twice (one release frees it), and its row is written only when a failed statement
// took it away (rewriting a row over and over in one statement costs ever more). A session's key
// outlives the rollback of what fails after it was taken (the INSERT, a statement cut at its
// time-out, which OTHERS does not catch), so it is given back before the error goes on. Nothing
// another transaction holds is waited for past the function's lock time-out: a turn held by a
// session of the same login that keeps its transaction open, or a holder row another transaction
// is changing, is a refusal.
QString takeRecordLockBody()
{
    QString tooLong;
    for (const auto& [argument, width] : {std::pair{"database_name", TCvLockHolder::DatabaseNameWidth},
                                          {"table_name", TCvLockHolder::TableNameWidth},
                                          {"unique_key", TCvLockHolder::UniqueKeyWidth},
                                          {"computer_name", TCvLockHolder::ComputerNameWidth},
                                          {"user_name", TCvLockHolder::UserNameWidth},
                                          {"program_name", TCvLockHolder::ProgramNameWidth}})
        tooLong += QStringLiteral(" OR length(%1) > %2").arg(QLatin1String(argument)).arg(width);
    return QStringLiteral(
               "DECLARE\n    lock_key bigint;\n    mine boolean;\n    held bigint;\nBEGIN\n"
               "    IF lock_name IS NULL OR length(lock_name) NOT BETWEEN 1 AND %1%2 THEN\n"
               "        RAISE EXCEPTION 'A record lock takes a name of 1 to %1 characters and holder fields no "
               "longer than their columns'\n            USING ERRCODE = 'invalid_parameter_value';\n    END IF;\n"
               "    lock_key := %3;\n"
               "    BEGIN\n        PERFORM pg_advisory_xact_lock(%4, hashtext(session_user));\n"
               "    EXCEPTION WHEN lock_not_available THEN\n        RETURN false;\n    END;\n"
               "    SELECT coalesce(bool_or(p.pid = pg_backend_pid() "
               "AND ((p.classid::bigint << 32) | p.objid::bigint) = lock_key), false), count(*)\n"
               "      INTO mine, held\n"
               "      FROM pg_locks p JOIN pg_stat_activity s ON s.pid = p.pid\n"
               "     WHERE p.locktype = 'advisory' AND p.objsubid = 1 AND p.granted\n"
               "       AND p.database = (SELECT oid FROM pg_database WHERE datname = current_database())\n"
               "       AND s.usesysid = (SELECT oid FROM pg_roles WHERE rolname = session_user);\n"
               "    IF mine AND EXISTS (SELECT 1 FROM cv_record_locks WHERE LockName = lock_name "
               "AND HolderPid = pg_backend_pid()) THEN\n        RETURN true;\n    END IF;\n"
               "    IF NOT mine AND held >= %5 THEN\n        RETURN NULL;\n    END IF;\n"
               "    IF %7 >= %5 THEN\n        RETURN false;\n    END IF;\n"
               "%6"
               "    BEGIN\n"
               "        IF NOT mine AND NOT pg_try_advisory_lock(lock_key) THEN\n            RETURN false;\n"
               "        END IF;\n"
               "        INSERT INTO cv_record_locks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
               "UserName, ProgramName, TimeLocked, HolderPid, SessionUser)\n"
               "        VALUES (lock_name, database_name, table_name, unique_key, computer_name, user_name, "
               "program_name, %NOW%, pg_backend_pid(), session_user)\n"
               "        ON CONFLICT (LockName) DO UPDATE SET DatabaseName = EXCLUDED.DatabaseName, "
               "TableName = EXCLUDED.TableName, UniqueKey = EXCLUDED.UniqueKey, "
               "ComputerName = EXCLUDED.ComputerName, UserName = EXCLUDED.UserName, "
               "ProgramName = EXCLUDED.ProgramName, TimeLocked = EXCLUDED.TimeLocked, "
               "HolderPid = EXCLUDED.HolderPid, SessionUser = EXCLUDED.SessionUser;\n"
               "    EXCEPTION WHEN lock_not_available THEN\n"
               "        IF NOT mine THEN\n            PERFORM pg_advisory_unlock(lock_key);\n        END IF;\n"
               "        RETURN false;\n"
               "    WHEN OTHERS OR query_canceled THEN\n"
               "        IF NOT mine THEN\n            PERFORM pg_advisory_unlock(lock_key);\n        END IF;\n"
               "        RAISE;\n    END;\n    RETURN true;\nEND")
        .arg(number(kLockNameWidth), tooLong, lockKeyOf(QStringLiteral("lock_name")), number(kLockCallsClass),
             number(kRecordLocksPerLogin),
             withHolderRowKey(QStringLiteral("lock_name"), QString(), QStringLiteral("RETURN false;")),
             holderRowKeysHeld());
}

// Rows of holders whose sessions ended without releasing. A row another transaction is changing
// (or sweeping, in a transaction kept open) is left to a later sweep; one sweep takes a bounded
// number of rows, each holding its row key until the sweep's transaction ends.
QString clearStaleRecordLocksBody()
{
    const auto keyHeld = [](const QString& lockName) {
        return QStringLiteral("EXISTS (SELECT 1 FROM pg_locks p WHERE p.locktype = 'advisory' AND p.granted "
                              "AND p.objsubid = 1 AND p.database = (SELECT oid FROM pg_database WHERE datname = "
                              "current_database()) AND ((p.classid::bigint << 32) | p.objid::bigint) = %1)")
            .arg(lockKeyOf(lockName));
    };
    return QStringLiteral("DECLARE\n    stale text;\nBEGIN\n"
                          "    FOR stale IN SELECT l.LockName FROM cv_record_locks l WHERE NOT %1 "
                          "LIMIT greatest(%2 - %4, 0) LOOP\n"
                          "%3    END LOOP;\nEND")
        .arg(keyHeld(QStringLiteral("l.LockName")), number(kRecordLocksPerLogin),
             withHolderRowKey(QStringLiteral("stale"),
                              QStringLiteral("        DELETE FROM cv_record_locks WHERE LockName IN (SELECT LockName "
                                             "FROM cv_record_locks WHERE LockName = stale FOR UPDATE SKIP LOCKED) "
                                             "AND NOT %1;\n")
                                  .arg(keyHeld(QStringLiteral("stale"))),
                              QStringLiteral("NULL;")),
             holderRowKeysHeld());
}

// The server decides the times, the limits and who called: %NOW% (or %NOW+n minutes%) is the
// server's clock, %YEAR% its year, %SESSION_USER% the login the call came from. The limits stand
// in the statements themselves, so that SQLite runs the same ones; a body of several statements
// (each ending in ";" at a line's end) runs them in order.
QList<TCvServerFunction> definitions()
{
    return {
        // One statement takes the number, so concurrent callers never share one. Only the permit
        // series (PMT) is numbered, for an agency of CFGAGNCY, in a year next to the server's.
        {QStringLiteral("cfg"),
         QStringLiteral("cv_next_number"),
         QStringLiteral("unique_key text, agency text, number_type text, number_year integer"),
         QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral("INSERT INTO CfgNextNumber (UniqueKey, AGENCY, TYPE, NUMBERYEAR, LASTNUMBER, SessionUser) "
                        "SELECT $1, $2, $3, $4, 1, %SESSION_USER% "
                        "WHERE $3 = 'PMT' AND $4 BETWEEN %YEAR% - 1 AND %YEAR% + 1 AND length($1) <= %1 "
                        "AND EXISTS (SELECT 1 FROM CFGAGNCY WHERE ORG_ABBREV = $2) "
                        "ON CONFLICT (AGENCY, TYPE, NUMBERYEAR) DO UPDATE "
                        "SET LASTNUMBER = CfgNextNumber.LASTNUMBER + 1, SessionUser = EXCLUDED.SessionUser "
                        "WHERE CfgNextNumber.LASTNUMBER < 999999 "
                        "RETURNING LASTNUMBER")
             .arg(number(kKeyWidth)),
         {}},
        // Every attempt is recorded, so its texts are cut to their widths rather than refused; a
        // key longer than a key leaves the row without one, which the table refuses.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_write_login_history"),
         QStringLiteral("unique_key text, session_key text, user_name text, success integer, primary_login integer, "
                        "module_name text, module_version text, computer_name text, os_user_name text, "
                        "message text"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("INSERT INTO LoginHistory (UniqueKey, LoginSessionKey, UserName, Success, PrimaryLogin, "
                        "ModuleName, ModuleVersion, ComputerName, OSUserName, LoginTime, Message, SessionUser) "
                        "VALUES (CASE WHEN length($1) <= %1 AND coalesce(length($2), 0) <= %1 THEN $1 END, $2, "
                        "substr($3, 1, %2), CASE WHEN $4 = 0 THEN 0 ELSE 1 END, CASE WHEN $5 = 0 THEN 0 ELSE 1 END, "
                        "substr($6, 1, %3), substr($7, 1, %3), substr($8, 1, %4), substr($9, 1, %4), %NOW%, "
                        "substr($10, 1, %5), %SESSION_USER%)")
             .arg(number(kKeyWidth), number(kUserNameWidth), number(kModuleWidth), number(kComputerNameWidth),
                  number(kMessageWidth)),
         {}},
        // Only the login that wrote a row ends it.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_end_login"),
         QStringLiteral("session_key text"),
         QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral("UPDATE LoginHistory SET LogoutTime = %NOW% WHERE length($1) <= %1 AND LoginSessionKey = $1 "
                        "AND LogoutTime IS NULL AND SessionUser = %SESSION_USER% RETURNING 1")
             .arg(number(kKeyWidth)),
         {}},
        // Wrong passwords in a row for one name at the calling login; the fifth locks the name
        // there for ten minutes and starts the count again. A locked name counts nothing, so no
        // caller lengthens a lock. A login keeps a bounded number of rows: the oldest unlocked go
        // first to make room, then the oldest locked. A name longer than a user's is not counted.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_count_login_failure"),
         QStringLiteral("user_name public.citext"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("DELETE FROM LoginFailures WHERE length($1) BETWEEN 1 AND %2 AND SessionUser = %SESSION_USER% "
                        "AND UserName IN ("
                        "SELECT UserName FROM (SELECT UserName, row_number() OVER (ORDER BY "
                        "CASE WHEN LockedUntil > %NOW% THEN 0 ELSE 1 END, LastFailure DESC) AS place "
                        "FROM LoginFailures WHERE SessionUser = %SESSION_USER% AND UserName <> $1) kept "
                        "WHERE place >= %1);\n"
                        "INSERT INTO LoginFailures (SessionUser, UserName, FailedCount, LockedUntil, LastFailure) "
                        "SELECT %SESSION_USER%, $1, 1, NULL, %NOW% WHERE length($1) BETWEEN 1 AND %2 "
                        "ON CONFLICT (SessionUser, UserName) DO UPDATE SET "
                        "FailedCount = CASE WHEN LoginFailures.FailedCount + 1 >= 5 THEN 0 "
                        "ELSE LoginFailures.FailedCount + 1 END, "
                        "LockedUntil = CASE WHEN LoginFailures.FailedCount + 1 >= 5 THEN %NOW+10 minutes% "
                        "ELSE LoginFailures.LockedUntil END, "
                        "LastFailure = EXCLUDED.LastFailure "
                        "WHERE LoginFailures.LockedUntil IS NULL OR LoginFailures.LockedUntil <= %NOW%")
             .arg(number(kFailureRowsPerLogin), number(kUserNameWidth)),
         {}},
        // The end of a name's lock at the calling login, while it lasts by the server's clock.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_login_locked_until"),
         QStringLiteral("user_name public.citext"),
         QStringLiteral("timestamp"),
         QStringLiteral("sql"),
         QStringLiteral("SELECT LockedUntil FROM LoginFailures WHERE length($1) <= %1 AND SessionUser = %SESSION_USER% "
                        "AND UserName = $1 AND LockedUntil > %NOW%")
             .arg(number(kUserNameWidth)),
         {}},
        // A login clears the calling login's count for the name, whoever the user is bound to; a
        // lock in force stays until it ends or the administrator lifts it.
        {QStringLiteral("empmast"),
         QStringLiteral("cv_clear_login_failures"),
         QStringLiteral("user_name public.citext"),
         QStringLiteral("void"),
         QStringLiteral("sql"),
         QStringLiteral("DELETE FROM LoginFailures WHERE length($1) <= %1 AND SessionUser = %SESSION_USER% "
                        "AND UserName = $1 AND (LockedUntil IS NULL OR LockedUntil <= %NOW%)")
             .arg(number(kUserNameWidth)),
         {}},
        // A user row changes its password only for the database role it is bound to (or for the
        // installer); with one shared login, the program's own check is all there is.
        {QStringLiteral("empmast"), QStringLiteral("cv_set_password"),
         QStringLiteral("user_name public.citext, password_hash text"), QStringLiteral("integer"),
         QStringLiteral("sql"),
         QStringLiteral("UPDATE Users SET EncryptedPassword = $2, PwdLastChanged = %NOW%, PwdChangeNow = 0 "
                        "WHERE length($1) <= %1 AND length($2) <= %2 AND UserName = $1 "
                        "AND (DbRole = session_user OR pg_has_role(session_user, current_user, 'MEMBER')) RETURNING 1")
             .arg(number(kUserNameWidth), number(kPasswordHashWidth)),
         QStringLiteral("UPDATE Users SET EncryptedPassword = $2, PwdLastChanged = %NOW%, PwdChangeNow = 0 "
                        "WHERE length($1) <= %1 AND length($2) <= %2 AND UserName = $1 RETURNING 1")
             .arg(number(kUserNameWidth), number(kPasswordHashWidth))},
        // Record-lock holders: the key comes from the lock name, and a row is written only with
        // that key granted, so no row of a holder whose session holds the key is ever rewritten.
        // True when taken, false when another session holds it, NULL when the calling login holds
        // as many as one login may.
        {QStringLiteral("public"), QStringLiteral("cv_take_record_lock"),
         QStringLiteral("lock_name text, database_name text, table_name text, unique_key text, "
                        "computer_name text, user_name text, program_name text"),
         QStringLiteral("boolean"), QStringLiteral("plpgsql"), takeRecordLockBody(), QString(), kLockCallWait},
        // The key goes back whatever the row: a row the release cannot delete within the call's
        // lock time-out (another transaction holds it) is the sweep's once the key is free.
        {QStringLiteral("public"), QStringLiteral("cv_release_record_lock"), QStringLiteral("lock_name text"),
         QStringLiteral("boolean"), QStringLiteral("plpgsql"),
         QStringLiteral("BEGIN\n    IF length(lock_name) > %1 THEN\n        RETURN NULL;\n    END IF;\n"
                        "    BEGIN\n        DELETE FROM cv_record_locks WHERE LockName = lock_name "
                        "AND HolderPid = pg_backend_pid();\n"
                        "    EXCEPTION WHEN lock_not_available THEN\n        NULL;\n    END;\n"
                        "    RETURN pg_advisory_unlock(%2);\nEND")
             .arg(number(kLockNameWidth), lockKeyOf(QStringLiteral("lock_name"))),
         QString(), kLockCallWait},
        {QStringLiteral("public"), QStringLiteral("cv_clear_stale_record_locks"), QString(), QStringLiteral("void"),
         QStringLiteral("plpgsql"), clearStaleRecordLocksBody(), QString(), kLockCallWait},
        // A new object for an attachment row, bound to the row in the same call (the trigger lets
        // go of the one it held), so no object is ever left without its row. Objects belong to
        // the installer and are opened to the clerks' group, so that any clerk reads and rewrites
        // any clerk's attachment; the record of what was issued for which row is the installer's,
        // and is made before the row takes the object, which a row accepts only so.
        {QStringLiteral("public"), QStringLiteral("cv_new_attachment_object"), QStringLiteral("attachment_key text"),
         QStringLiteral("oid"), QStringLiteral("plpgsql"),
         QStringLiteral(
             "DECLARE\n    blob oid;\nBEGIN\n"
             "    IF attachment_key IS NULL OR length(attachment_key) NOT BETWEEN 1 AND %1 THEN\n"
             "        RAISE EXCEPTION 'An attachment key has 1 to %1 characters'\n"
             "            USING ERRCODE = 'invalid_parameter_value';\n    END IF;\n"
             "    blob := lo_create(0);\n"
             "    INSERT INTO cv_attachment_objects (ObjectId, AttachmentKey, SessionUser, Issued) "
             "VALUES (blob, attachment_key, session_user, %NOW%);\n"
             "    UPDATE permits.Permit_Attachments SET Attachment = blob WHERE UniqueKey = attachment_key;\n"
             "    IF NOT FOUND THEN\n        DELETE FROM cv_attachment_objects WHERE ObjectId = blob;\n"
             "        PERFORM lo_unlink(blob);\n        RETURN NULL;\n    END IF;\n"
             "    EXECUTE format('GRANT SELECT, UPDATE ON LARGE OBJECT %s TO %I', blob, '%CLERKS%');\n"
             "    RETURN blob;\nEND")
             .arg(number(kKeyWidth)),
         QString()},
        // The length of an attachment's object without reading it; NULL for a null or missing
        // object, so that one dangling oid never breaks a whole list, and for any object no
        // attachment row holds as issued for it.
        {QStringLiteral("public"), QStringLiteral("cv_blob_size"), QStringLiteral("blob oid"), QStringLiteral("bigint"),
         QStringLiteral("plpgsql"),
         QStringLiteral("DECLARE\n    fd integer;\n    size bigint;\nBEGIN\n"
                        "    IF blob IS NULL OR NOT EXISTS (SELECT 1 FROM cv_attachment_objects o JOIN "
                        "permits.Permit_Attachments a "
                        "ON a.UniqueKey = o.AttachmentKey WHERE o.ObjectId = blob AND a.Attachment = blob)\n"
                        "       OR NOT EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = blob) THEN\n"
                        "        RETURN NULL;\n    END IF;\n    fd := lo_open(blob, 262144);\n"
                        "    size := lo_lseek64(fd, 0, 2);\n    PERFORM lo_close(fd);\n    RETURN size;\nEND"),
         QString()},
        // Unlinks the object a row lets go of (update of the column, delete of the row), only when
        // it was issued for that row; a row that changes its key keeps what was issued for it.
        {QStringLiteral("public"), QStringLiteral("cv_unlink_attachment"), QString(), QStringLiteral("trigger"),
         QStringLiteral("plpgsql"),
         QStringLiteral(
             "BEGIN\n    IF OLD.attachment IS NOT NULL\n"
             "       AND (TG_OP = 'DELETE' OR NEW.attachment IS DISTINCT FROM OLD.attachment) THEN\n"
             "        DELETE FROM cv_attachment_objects WHERE ObjectId = OLD.attachment "
             "AND AttachmentKey = OLD.uniquekey;\n"
             "        IF FOUND AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.attachment) "
             "THEN\n            PERFORM lo_unlink(OLD.attachment);\n        END IF;\n"
             "    END IF;\n"
             "    IF TG_OP = 'UPDATE' AND NEW.uniquekey IS DISTINCT FROM OLD.uniquekey THEN\n"
             "        UPDATE cv_attachment_objects SET AttachmentKey = NEW.uniquekey "
             "WHERE AttachmentKey = OLD.uniquekey;\n    END IF;\n"
             "    RETURN NULL;\nEND"),
         QString()},
        // A row takes only an object the server issued for it: a clerk's own object, or another
        // row's, would be unlinked or left dangling with a row it was never issued for.
        {QStringLiteral("public"), QStringLiteral("cv_check_attachment_object"), QString(), QStringLiteral("trigger"),
         QStringLiteral("plpgsql"),
         QStringLiteral("BEGIN\n    IF NEW.attachment IS NOT NULL\n"
                        "       AND (TG_OP = 'INSERT' OR NEW.attachment IS DISTINCT FROM OLD.attachment)\n"
                        "       AND NOT EXISTS (SELECT 1 FROM cv_attachment_objects WHERE ObjectId = NEW.attachment "
                        "AND AttachmentKey = NEW.uniquekey) THEN\n"
                        "        RAISE EXCEPTION 'The object % was not issued for the attachment %', NEW.attachment, "
                        "NEW.uniquekey\n            USING ERRCODE = 'foreign_key_violation';\n    END IF;\n"
                        "    RETURN NEW;\nEND"),
         QString()},
        // The one kind of shared setting a clerk's program writes: a capture setting of a
        // workstation, in the group and under the names the program uses. The group and the form
        // of the identifier are the server's; every other setting is the administrators'.
        {QStringLiteral("cfg"), QStringLiteral("cv_write_workstation_setting"),
         QStringLiteral("setting text, computer_name text, setting_value text, unique_key text"),
         QStringLiteral("void"), QStringLiteral("plpgsql"),
         QStringLiteral("BEGIN\n"
                        "    IF setting IS NULL OR NOT (%1) THEN\n"
                        "        RAISE EXCEPTION 'No workstation setting % for computer %', left(setting, 64), "
                        "left(computer_name, 64)\n"
                        "            USING ERRCODE = 'invalid_parameter_value';\n"
                        "    END IF;\n"
                        "    INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey)\n"
                        "    VALUES ('VideoCapture', setting || ' (' || computer_name || ')', setting_value, "
                        "unique_key)\n"
                        "    ON CONFLICT (VariableGroup, VariableId) DO UPDATE SET VariableId = EXCLUDED.VariableId,\n"
                        "        VariableValue = EXCLUDED.VariableValue;\nEND")
             .arg(workstationSettingAccepted(QStringLiteral("setting"), QStringLiteral("computer_name"),
                                             QStringLiteral("setting_value"), QStringLiteral("unique_key"))),
         QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                        "SELECT 'VideoCapture', $1 || ' (' || $2 || ')', $3, $4 WHERE %1 "
                        "ON CONFLICT (VariableGroup, VariableId) DO UPDATE SET VariableId = excluded.VariableId, "
                        "VariableValue = excluded.VariableValue")
             .arg(workstationSettingAccepted(QStringLiteral("$1"), QStringLiteral("$2"), QStringLiteral("$3"),
                                             QStringLiteral("$4")))},
    };
}

// The server's side of a statement: its clock, its year and the login that called.
const QRegularExpression& serverToken()
{
    static const QRegularExpression token(QStringLiteral("%(NOW|YEAR|SESSION_USER)(?:\\+(\\d+) minutes)?%"));
    return token;
}

QString postgresToken(const QRegularExpressionMatch& match)
{
    const QString name = match.captured(1);
    if (name == QLatin1String("SESSION_USER"))
        return QStringLiteral("CAST(session_user AS text)");
    if (name == QLatin1String("YEAR"))
        return QStringLiteral("CAST(extract(year FROM localtimestamp) AS integer)");
    if (match.hasCaptured(2))
        return QStringLiteral("(localtimestamp(3) + interval '%1 minutes')").arg(match.captured(2));
    return QStringLiteral("localtimestamp(3)");
}

// SQLite has no server and no login: the clock is this computer's (in the canonical text of
// date-times), the caller the operating-system account the program runs as.
QString sqliteToken(const QRegularExpressionMatch& match, QVariantList& bound)
{
    const QString name = match.captured(1);
    if (name == QLatin1String("SESSION_USER")) {
        const passwd* account = getpwuid(geteuid());
        bound.append(account ? QString::fromLocal8Bit(account->pw_name) : QString::number(geteuid()));
        return QStringLiteral("?");
    }
    if (name == QLatin1String("YEAR"))
        return QStringLiteral("CAST(strftime('%Y', 'now', 'localtime') AS integer)");
    const QString shift = match.hasCaptured(2) ? QStringLiteral(", '+%1 minutes'").arg(match.captured(2)) : QString();
    return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime'%1)").arg(shift);
}

// $1 ... become plain placeholders, with the arguments bound in the order they appear (a
// parameter used twice is bound twice); the server's tokens become SQLite's.
QString sqliteStatement(const TCvServerFunction& function, const QString& text, const QVariantList& arguments,
                        QVariantList& bound)
{
    static const QRegularExpression parameter(QStringLiteral("\\$(\\d+)|") + serverToken().pattern());
    QString statement;
    qsizetype from = 0;
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        statement += QStringView(text).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        if (!match.hasCaptured(1)) {
            const QRegularExpressionMatch token = serverToken().match(match.captured(0));
            statement += sqliteToken(token, bound);
            continue;
        }
        const qsizetype index = match.captured(1).toInt() - 1;
        if (index < 0 || index >= arguments.size())
            throw EDatabaseError(QStringLiteral("%1 needs more arguments.").arg(function.Name));
        statement += QLatin1Char('?');
        bound.append(arguments[index]);
    }
    return statement + QStringView(text).mid(from);
}

// The statements SQLite runs for a function, in order.
QStringList sqliteStatements(const TCvServerFunction& function)
{
    const QString& text = function.SQLiteStatement.isEmpty() ? function.Body : function.SQLiteStatement;
    return text.split(QStringLiteral(";\n"));
}
} // namespace

// The function keeps the time zone of the session that created it (the installer's), so a
// caller's own TimeZone setting cannot move the server's clock.
QString TCvServerFunction::Definition(const QString& clerksRole) const
{
    QString body;
    qsizetype from = 0;
    for (auto it = serverToken().globalMatch(Body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        body += QStringView(Body).mid(from, match.capturedStart() - from) + postgresToken(match);
        from = match.capturedEnd();
    }
    body += QStringView(Body).mid(from);
    body.replace(QLatin1String("%CLERKS%"), clerksRole);
    const QString tag = QStringLiteral("$cv$");
    const QString settings = Settings.isEmpty() ? QString() : QStringLiteral(" SET ") + Settings;
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1(%2) RETURNS %3 LANGUAGE %4 SECURITY DEFINER "
                          "SET search_path = %5, public, pg_temp SET TimeZone FROM CURRENT%6 AS %7\n%8\n%7")
        .arg(QualifiedName(), Parameters, Returns, Language, Schema, settings, tag, body);
}

// Signatures older installations have, which setup drops before creating the current ones.
QStringList TCvServerFunctions::Retired()
{
    return {
        QStringLiteral("cfg.cv_next_number(text, text, text, integer, integer)"),
        QStringLiteral("empmast.cv_write_login_history(text, text, text, integer, integer, text, text, text, text, "
                       "timestamp, text)"),
        QStringLiteral("empmast.cv_end_login(timestamp, text)"),
        QStringLiteral("empmast.cv_count_login_failure(public.citext, timestamp, integer)"),
        QStringLiteral("empmast.cv_set_password(public.citext, text, timestamp)"),
        QStringLiteral("public.cv_take_record_lock(bigint, text, text, text, text, text, text, text, timestamp)"),
        QStringLiteral("public.cv_release_record_lock(text, bigint)"),
        QStringLiteral("public.cv_new_attachment_object()"),
    };
}

QStringList TCvServerFunctions::Triggers()
{
    return {
        QStringLiteral("CREATE OR REPLACE TRIGGER cv_unlink_attachment AFTER UPDATE OF Attachment, UniqueKey OR DELETE "
                       "ON permits.Permit_Attachments FOR EACH ROW EXECUTE FUNCTION public.cv_unlink_attachment()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER cv_check_attachment_object BEFORE INSERT OR UPDATE OF Attachment "
                       "ON permits.Permit_Attachments FOR EACH ROW "
                       "EXECUTE FUNCTION public.cv_check_attachment_object()"),
    };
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
    QList<std::pair<QString, QVariantList>> statements;
    if (postgres) {
        QStringList placeholders;
        for (qsizetype i = 0; i < arguments.size(); ++i)
            placeholders.append(QStringLiteral("?"));
        statements.append({QStringLiteral("SELECT ") + function.QualifiedName() + QLatin1Char('(') +
                               placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'),
                           arguments});
    } else {
        for (const QString& text : sqliteStatements(function)) {
            QVariantList bound;
            const QString sql = sqliteStatement(function, text, arguments, bound);
            statements.append({sql, bound});
        }
    }
    QVariant result;
    for (const auto& [sql, bound] : statements) {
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
        // The last statement answers.
        result = query.next() ? query.value(0) : QVariant();
        // SQLite commits the statement's own transaction only when the statement is reset.
        query.finish();
    }
    return result;
}
