#pragma once

#include <QString>

class QSqlError;

// The program's own words for the database failures a clerk meets without any fault of the
// program (a refused right, a full server, an emptied database, a read-only data folder, the
// encryption the workstation asks for): what happened and what to do, with the database's own
// text after them. Which failure it is, is told by the error's code (PostgreSQL's SQLSTATE,
// SQLite's result code, the step of a connection that failed), never by the database's words,
// which a server or its client library may give in another language. Such a failure is raised
// as ECvServerRefusal, a plain message; any other database error is a fault of the program.
class TCvServerMessages
{
public:
    enum class TFailure
    {
        sfNone,
        sfFullServer,
        sfMissingTable,
        sfReadOnly,
        sfNoEncryption,
        sfCertificateRefused,
        sfFileNotOpened,
        sfLoginRefused
    };
    static TFailure PostgresFailure(const QString& sqlState);
    // SQLite words its errors in English alone, and gives a missing table no code of its own.
    static TFailure SQLiteFailure(const QString& resultCode, const QString& text);

    // Empty for sfNone.
    static QString PlainWords(TFailure failure);
    // The plain words, then the database's text; the database's text alone for sfNone.
    static QString WithPlainWords(TFailure failure, const QString& serverText);

    // What a login that may not write the configuration is told (a clerk's, on PostgreSQL).
    static QString ConfigurationRefused();
    // What a login that may not change the saved searches it tried to is told: the rows of a user
    // belong to the login bound to that user.
    static QString NotBoundToTheUser();
    // Which of the two a refused right (insufficient_privilege, 42501) is, by the server's text: a
    // table or column refused, a row the saved searches' policy refused. Empty for any other (a
    // function's own refusal, a server that words it in another language): its own text is shown.
    static QString RefusalWords(const QString& serverText);
    // A statement the server cut at the command time-out.
    static QString StatementTimedOut(int seconds);
    // A save that met another session's hold on what it writes (a deadlock, a lock time-out, a
    // statement cut while it waited; SQLite's busy file): nothing was written, and the clerk's work
    // is still in the window to be saved again.
    static QString ChangesKeptOnScreen();
    // A read that waited for a table another session holds.
    static QString ReadWaitedForALock();
    // Who holds a table a statement waited for, and since when (atLeast: the holder's own start is
    // not shown to this login, and the statement's is given).
    static QString TableHeldBy(const QString& table, const QString& login, const QString& program, const QString& since,
                               bool atLeast);
    // After the holders' lines.
    static QString AskToEndTheSession();

    // Raises a database error as what it is: ECvServerRefusal for a refused right or one of the
    // failures above, told by its code; EDatabaseError with the database's text otherwise. The
    // context goes before the message.
    [[noreturn]] static void Raise(const QSqlError& error, bool postgres, const QString& context = QString());
    // The same for a failure told apart already (a connection's).
    [[noreturn]] static void Raise(TFailure failure, const QString& context, const QString& serverText);
};
