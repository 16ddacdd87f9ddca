/*
 * Drives TCvServerMessages::Raise with QSqlError values built from a native code and a server
 * text, for PostgreSQL and SQLite, and checks which exception comes out. A refusal must be an
 * ECvServerRefusal that IsPlainMessage accepts, with the caller's context first and the database's
 * own text last; a fault must carry the context and the error's text unchanged. The second table
 * fixes the words chosen for permission errors, where the whole message is compared.
 */
#include "CvExceptions.h"
#include "CvRunHandler.h"
#include "CvServerMessages.h"
#include "TestMain.h"

#include <QSqlError>
#include <QtTest>

// The database failures a clerk meets without any fault of the program, told by the error's code
// whatever the database's words, and raised as a refusal that is a plain message; any other error
// is a fault to report, whatever its words.
class TestServerMessages : public QObject
{
    Q_OBJECT

private slots:
    void failuresToldByTheirCode_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("plain"); // the message's beginning; empty: a fault, the server's text alone
        const QString full = QStringLiteral("The database server is full");
        const QString missing = QStringLiteral("A table the program needs is missing");
        const QString readOnly = QStringLiteral("The database cannot be changed");
        QTest::newRow("too many clients") << true << "53300"
                                          << "FATAL:  sorry, too many clients already" << full;
        // The localized text shares nothing with the English one, so only the code 53300 can lead
        // to the same plain words.
        QTest::newRow("a login's limit, in German")
            << true << "53300" << QString::fromUtf8("FATAL:  zu viele Verbindungen für Rolle »anna«") << full;
        QTest::newRow("emptied schema") << true << "42P01"
                                        << "ERROR:  relation \"accessv4\" does not exist" << missing;
        QTest::newRow("emptied schema, in German")
            << true << "42P01" << QString::fromUtf8("FEHLER:  Relation »accessv4« existiert nicht") << missing;
        QTest::newRow("read-only transaction")
            << true << "25006"
            << "ERROR:  cannot execute UPDATE in a read-only transaction" << readOnly;
        // XX000 with a missing table's words must stay a fault: the words alone never make a
        // PostgreSQL refusal.
        QTest::newRow("a fault in a missing table's words")
            << true << "XX000"
            << "ERROR:  relation \"accessv4\" does not exist" << QString();
        // An empty code with a full server's words is a fault too, so the text is not searched
        // when the code is absent.
        QTest::newRow("a fault in a full server's words") << true << ""
                                                          << "FATAL:  sorry, too many clients already" << QString();
        // SQLite gives the same code 1 here and in the syntax error below; only this row becomes a
        // refusal, so for code 1 the text decides.
        QTest::newRow("emptied SQLite file") << false << "1"
                                             << "no such table: AccessV4" << missing;
        QTest::newRow("read-only folder") << false << "8"
                                          << "attempt to write a readonly database" << readOnly;
        // 1032 keeps 8 in its low byte (1032 = 4 * 256 + 8), as SQLite's extended codes hold their
        // primary code there, and must be read like the plain 8.
        QTest::newRow("read-only folder, extended code") << false << "1032"
                                                         << "attempt to write a readonly database" << readOnly;
        QTest::newRow("data folder closed") << false << "14"
                                            << "unable to open database file"
                                            << "The database file cannot be opened";
        QTest::newRow("a fault of the program") << false << "1"
                                                << "near \"SELEC\": syntax error" << QString();
    }
    void failuresToldByTheirCode()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, code);
        QFETCH(QString, server);
        QFETCH(QString, plain);
        // The server text goes in as the database text and the code as the native code, the fields
        // a driver fills; error.text() is what the messages below quote.
        const QSqlError error(QStringLiteral("Unable to execute statement"), server, QSqlError::StatementError, code);
        const QString context = QStringLiteral("Reading the permits: ");
        try {
            TCvServerMessages::Raise(error, postgres, context);
        } catch (const EDatabaseError& raised) {
            // The two outcomes differ only in their dynamic type, so the cast tells a refusal from
            // a fault thrown as a plain EDatabaseError.
            const bool refusal = dynamic_cast<const ECvServerRefusal*>(&raised);
            QCOMPARE(refusal, !plain.isEmpty());
            // IsPlainMessage must agree with the type, so a refusal is shown as a message and a
            // fault is reported.
            QCOMPARE(IsPlainMessage(raised), refusal);
            if (!refusal) {
                // A fault's message is exactly the context followed by the error's text, with
                // nothing added.
                QCOMPARE(raised.Message(), context + error.text());
                return;
            }
            // A refusal's message is laid out in three parts: context and plain words first, then
            // advice that holds "Ask " or "try again", then a blank line and the database's
            // trimmed text.
            QVERIFY2(raised.Message().startsWith(context + plain), qPrintable(raised.Message()));
            QVERIFY(raised.Message().contains(QLatin1String("Ask ")) ||
                    raised.Message().contains(QLatin1String("try again")));
            QVERIFY(raised.Message().endsWith(QStringLiteral("\n\nThe database said: ") + error.text().trimmed()));
        }
    }

    // A right the server refuses (insufficient_privilege) is a refusal whatever its words: a table
    // or column is the configuration's, a row the saved searches' policy refuses is another
    // user's; any other keeps its own text.
    void refusalsInPlainWords_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("words"); // empty: the server's text
        const QString configuration = TCvServerMessages::ConfigurationRefused();
        QTest::newRow("table") << "ERROR:  permission denied for table permitfees" << configuration;
        QTest::newRow("column") << "ERROR:  permission denied for column primaryagency of relation empmast"
                                << configuration;
        QTest::newRow("row policy") << "ERROR:  new row violates row-level security policy for table savedsearches"
                                    << TCvServerMessages::NotBoundToTheUser();
        // The German text is not recognised, so the refusal keeps the server's text, yet the code
        // 42501 still makes it a refusal.
        QTest::newRow("in German") << QString::fromUtf8("FEHLER:  keine Berechtigung für Tabelle permitfees")
                                   << QString();
        QTest::newRow("a function's") << "ERROR:  permission denied for function lo_create" << QString();
    }
    void refusalsInPlainWords()
    {
        QFETCH(QString, server);
        QFETCH(QString, words);
        // Every row shares code 42501; only the server's text changes which words come out.
        const QSqlError error(QStringLiteral("QPSQL: Unable to create query"), server, QSqlError::StatementError,
                              QStringLiteral("42501"));
        try {
            // Called without a context, so the message is compared whole against the chosen words.
            TCvServerMessages::Raise(error, true);
        } catch (const ECvServerRefusal& refusal) {
            QCOMPARE(refusal.Message(), words.isEmpty() ? error.text() : words);
            QVERIFY(IsPlainMessage(refusal));
        }
    }
};

PR_TEST_MAIN(TestServerMessages)
#include "tst_servermessages.moc"
