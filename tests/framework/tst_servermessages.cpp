#include "CvServerMessages.h"
#include "TestMain.h"

#include <QtTest>

// The database failures a clerk meets without any fault of the program, as the servers word them.
class TestServerMessages : public QObject
{
    Q_OBJECT

private slots:
    void plainWordsComeFirst_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("plain"); // the plain words' beginning; empty: none
        QTest::newRow("full server") << "FATAL:  remaining connection slots are reserved for non-replication "
                                        "superuser connections\nQPSQL: Unable to connect"
                                     << "The database server is full";
        QTest::newRow("too many clients") << "FATAL:  sorry, too many clients already"
                                          << "The database server is full";
        QTest::newRow("emptied SQLite file") << "no such table: AccessV4 Unable to execute statement"
                                             << "A table the program needs is missing";
        QTest::newRow("emptied schema")
            << "ERROR:  relation \"accessv4\" does not exist\n(42P01) QPSQL: Unable to create query"
            << "A table the program needs is missing";
        QTest::newRow("read-only folder") << "attempt to write a readonly database Unable to fetch row"
                                          << "The database cannot be changed";
        QTest::newRow("server without TLS")
            << "connection to server at \"127.0.0.1\", port 5432 failed: server does not support SSL, but SSL was "
               "required\nQPSQL: Unable to connect"
            << "The database server offers no encrypted connection";
        QTest::newRow("unknown authority")
            << "connection to server at \"db.example\" (10.0.0.5), port 5432 failed: SSL error: certificate verify "
               "failed\nQPSQL: Unable to connect"
            << "The database server's certificate was refused";
        QTest::newRow("another server's name")
            << "connection to server at \"10.0.0.5\", port 5432 failed: server certificate for \"db.example\" "
               "does not match host name \"10.0.0.5\"\nQPSQL: Unable to connect"
            << "The database server's certificate was refused";
        QTest::newRow("missing authority")
            << "connection to server at \"db.example\", port 5432 failed: root certificate file "
               "\"/etc/permits/ca.crt\" does not exist\nEither provide the file or change sslmode to disable "
               "server certificate verification.\nQPSQL: Unable to connect"
            << "The database server's certificate was refused";
        QTest::newRow("a fault of the program") << "near \"SELEC\": syntax error"
                                                << "";
    }
    void plainWordsComeFirst()
    {
        QFETCH(QString, server);
        QFETCH(QString, plain);
        const QString message = TCvServerMessages::WithPlainWords(server);
        if (plain.isEmpty()) {
            QCOMPARE(message, server);
            return;
        }
        QVERIFY2(message.startsWith(plain), qPrintable(message));
        QVERIFY(message.contains(QLatin1String("Ask ")) || message.contains(QLatin1String("try again")));
        QVERIFY(message.endsWith(QStringLiteral("\n\nThe database said: ") + server.trimmed()));
    }

    // The server's refusals: a table or column is the configuration's, a row the saved searches'
    // policy refuses is another user's; a function's own refusal keeps its text. Each is shown as a
    // plain message.
    void refusalsInPlainWords_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("words");
        const QString configuration = TCvServerMessages::ConfigurationRefused();
        QTest::newRow("table") << "ERROR:  permission denied for table permitfees" << configuration;
        QTest::newRow("column") << "ERROR:  permission denied for column primaryagency of relation empmast"
                                << configuration;
        QTest::newRow("row policy") << "ERROR:  new row violates row-level security policy for table savedsearches"
                                    << TCvServerMessages::NotBoundToTheUser();
        QTest::newRow("function's refusal")
            << "ERROR:  No workstation setting DeniedReason for computer PC-A" << QString();
    }
    void refusalsInPlainWords()
    {
        QFETCH(QString, server);
        QFETCH(QString, words);
        QCOMPARE(TCvServerMessages::RefusalWords(server), words);
        if (!words.isEmpty())
            QVERIFY(TCvServerMessages::IsServerFailure(words));
    }
};

PR_TEST_MAIN(TestServerMessages)
#include "tst_servermessages.moc"
