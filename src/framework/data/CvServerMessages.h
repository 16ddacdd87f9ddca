#pragma once

#include <QString>

// The program's own words for the database failures a clerk meets without any fault of the
// program (a full server, an emptied database, a read-only data folder): what happened and what to
// do, with the database's own text after them.
class TCvServerMessages
{
public:
    // What a login that may not write the configuration is told (a clerk's, on PostgreSQL).
    static QString ConfigurationRefused();
    // What a login that may not change the saved searches it tried to is told: the rows of a user
    // belong to the login bound to that user.
    static QString NotBoundToTheUser();
    // The plain words for the server's text of an insufficient_privilege error (42501): a table or
    // column refused, a row the saved searches' policy refused; empty for any other (a function's
    // own refusal keeps its text).
    static QString RefusalWords(const QString& serverText);
    // Empty when the text is not one of those failures.
    static QString PlainWords(const QString& serverText);
    // The plain words, then the database's text; the database's text alone when there are none.
    static QString WithPlainWords(const QString& serverText);
    // A statement the server cut at the command time-out.
    static QString StatementTimedOut(int seconds);
    // Whether a database error's message is one of the failures above (said in plain words, or a
    // statement timed out) rather than the server's text of a fault of the program.
    static bool IsServerFailure(const QString& message);
};
