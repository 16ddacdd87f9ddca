/*
 * Turns database errors into failure kinds by their codes, gives each kind fixed English words,
 * and throws. Raise with a QSqlError is the entry point. On PostgreSQL a 42501 refusal is worded
 * by RefusalWords from the server text. Any other error's native code goes through PostgresFailure
 * or SQLiteFailure to the second Raise. That Raise puts the context first and throws
 * ECvServerRefusal for a known kind or EDatabaseError for sfNone. The other methods return fixed
 * messages that callers put together with database facts.
 */
#include "CvServerMessages.h"

#include "CvExceptions.h"

#include <QRegularExpression>
#include <QSqlError>

// The SQLSTATE is compared as exact text. An empty or unlisted state gives sfNone, which Raise
// turns into a plain EDatabaseError.
TCvServerMessages::TFailure TCvServerMessages::PostgresFailure(const QString& sqlState)
{
    // too_many_connections (the server's or a login's limit), undefined_table,
    // read_only_sql_transaction
    if (sqlState == QLatin1String("53300"))
        return TFailure::sfFullServer;
    if (sqlState == QLatin1String("42P01"))
        return TFailure::sfMissingTable;
    if (sqlState == QLatin1String("25006"))
        return TFailure::sfReadOnly;
    return TFailure::sfNone;
}

TCvServerMessages::TFailure TCvServerMessages::SQLiteFailure(const QString& resultCode, const QString& text)
{
    // The primary code is the low byte of an extended one.
    bool isNumber = false;
    // Masking keeps the primary code, so an extended code such as 264 (8 plus 1 shifted left by 8)
    // becomes 8 and is read as read-only.
    const int code = resultCode.toInt(&isNumber) & 0xff;
    // An empty or non-numeric code gives sfNone before the switch, whatever toInt left in code.
    if (!isNumber)
        return TFailure::sfNone;
    switch (code) {
    case 1: // SQLITE_ERROR
        // A missing table shares the generic error code, so only SQLite's English text tells it
        // apart; any other error with this code is sfNone.
        return text.contains(QLatin1String("no such table")) ? TFailure::sfMissingTable : TFailure::sfNone;
    case 8: // SQLITE_READONLY
        return TFailure::sfReadOnly;
    case 14: // SQLITE_CANTOPEN
        return TFailure::sfFileNotOpened;
    default:
        return TFailure::sfNone;
    }
}

QString TCvServerMessages::PlainWords(TFailure failure)
{
    // sfNone, and any value outside the listed enumerators, falls through to the empty string
    // below, which WithPlainWords reads as "no words of our own".
    switch (failure) {
    case TFailure::sfNone:
        break;
    case TFailure::sfFullServer:
        return QStringLiteral("The database server is full: every connection it allows is in use. Close the program on "
                              "a workstation where it is not needed and try again, or ask your administrator to let "
                              "the server take more connections.");
    case TFailure::sfMissingTable:
        return QStringLiteral("A table the program needs is missing from the database: the database is empty, "
                              "damaged or from another installation. Ask your administrator to set the database up "
                              "again or to restore it from a backup.");
    case TFailure::sfReadOnly:
        return QStringLiteral("The database cannot be changed: its files or the data folder are read-only for your "
                              "account. Ask your administrator to give your account write access to the data folder.");
    case TFailure::sfNoEncryption:
        return QStringLiteral("The database server offers no encrypted connection, and this workstation's settings ask "
                              "for one (SSL Mode). Nothing was sent to the server. Ask your administrator to turn "
                              "encryption (TLS) on at the server.");
    case TFailure::sfCertificateRefused:
        return QStringLiteral("The database server's certificate was refused: it is not signed by the authority this "
                              "workstation trusts (SSL Root Cert), has expired, or does not name the server the "
                              "workstation connects to. Nothing was sent to the server. Ask your administrator to "
                              "check the server's certificate and the workstation's connection settings.");
    case TFailure::sfFileNotOpened:
        return QStringLiteral("The database file cannot be opened: the data folder is missing or closed to your "
                              "account. Ask your administrator to check the data folder and its rights.");
    case TFailure::sfLoginRefused:
        return QStringLiteral("The database server refused this workstation's database login: a wrong password for "
                              "it, a login that already holds every connection the server allows it, or a database "
                              "it may not enter. Check the password in this workstation's settings or password "
                              "file, close the program where it is not needed, or ask your administrator.");
    }
    return QString();
}

QString TCvServerMessages::ConfigurationRefused()
{
    return QStringLiteral("Your database login may not change the configuration. Ask your System Administrator.");
}

QString TCvServerMessages::NotBoundToTheUser()
{
    return QStringLiteral("Your database login is not the one bound to your user, so it may not change your saved "
                          "searches. Ask your System Administrator.");
}

QString TCvServerMessages::RefusalWords(const QString& serverText)
{
    // The patterns are built once, as function-local statics. They match English only, so a server
    // that words its refusal in another language gets an empty result, and the caller shows the
    // driver's text instead.
    static const QRegularExpression table(QStringLiteral("permission denied for (table|column|relation)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rowPolicy(QStringLiteral("row-level security"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The table check comes first, so a text that matches both patterns is worded as a
    // configuration refusal.
    if (table.match(serverText).hasMatch())
        return ConfigurationRefused();
    if (rowPolicy.match(serverText).hasMatch())
        return NotBoundToTheUser();
    return QString();
}

QString TCvServerMessages::StatementTimedOut(int seconds)
{
    return QStringLiteral("The database server did not finish within %1 seconds (another workstation may hold the "
                          "rows). The change was not saved; please try again in a moment.")
        .arg(seconds);
}

QString TCvServerMessages::ChangesKeptOnScreen()
{
    return QStringLiteral("The database is busy with another workstation's changes, so this change was not saved. "
                          "Your changes are still on the screen; you may save them again in a moment.");
}

QString TCvServerMessages::ReadWaitedForALock()
{
    return QStringLiteral("The database is busy with another workstation's changes, so the data could not be read. "
                          "Please try again in a moment.");
}

QString TCvServerMessages::TableHeldBy(const QString& table, const QString& login, const QString& program,
                                       const QString& since, bool atLeast)
{
    // Multi-argument arg fills %1 to %5 in order: table, login, " (program)" or nothing, "at least
    // " or nothing, then the time. For example ("orders", "app", "", "10:00", true) gives: The
    // table orders is held by the database login "app" since at least 10:00.
    return QStringLiteral("The table %1 is held by the database login \"%2\"%3 since %4%5.")
        .arg(table, login, program.isEmpty() ? QString() : QStringLiteral(" (") + program + QLatin1Char(')'),
             atLeast ? QStringLiteral("at least ") : QString(), since);
}

QString TCvServerMessages::AskToEndTheSession()
{
    return QStringLiteral("If it stays so, ask your administrator to end that session.");
}

QString TCvServerMessages::WithPlainWords(TFailure failure, const QString& serverText)
{
    const QString words = PlainWords(failure);
    // With no words of its own (sfNone), the server text passes through untrimmed. Otherwise it is
    // the words, a blank line, a label and the trimmed server text.
    return words.isEmpty() ? serverText : words + QStringLiteral("\n\nThe database said: ") + serverText.trimmed();
}

void TCvServerMessages::Raise(const QSqlError& error, bool postgres, const QString& context)
{
    const QString code = error.nativeErrorCode();
    // Only on PostgreSQL is 42501 handled apart, before the code mapping. When RefusalWords finds
    // no known wording, the driver's full text follows the context.
    if (postgres && code == QLatin1String("42501")) { // insufficient_privilege
        const QString words = RefusalWords(error.databaseText());
        throw ECvServerRefusal(context + (words.isEmpty() ? error.text() : words));
    }
    // error.text() is passed as the server text, so the driver's combined message, not only
    // databaseText, follows the plain words.
    Raise(postgres ? PostgresFailure(code) : SQLiteFailure(code, error.databaseText()), context, error.text());
}

void TCvServerMessages::Raise(TFailure failure, const QString& context, const QString& serverText)
{
    // The context is put directly before either kind of message, with no separator, so callers end
    // it with their own ": ".
    const QString message = context + WithPlainWords(failure, serverText);
    // sfNone means no known cause, so the error stays EDatabaseError. Every recognized kind
    // becomes ECvServerRefusal.
    if (failure == TFailure::sfNone)
        throw EDatabaseError(message);
    throw ECvServerRefusal(message);
}
