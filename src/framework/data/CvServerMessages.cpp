#include "CvServerMessages.h"

#include <QRegularExpression>

namespace {
const char* const kTimedOut = "The database server did not finish within ";

struct TKnownFailure
{
    QRegularExpression pattern;
    QString words;
};

const QList<TKnownFailure>& knownFailures()
{
    static const QList<TKnownFailure> failures = {
        {QRegularExpression(QStringLiteral("remaining connection slots are reserved|too many clients|"
                                           "too many connections"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("The database server is full: every connection it allows is in use. Close the program on "
                        "a workstation where it is not needed and try again, or ask your administrator to let the "
                        "server take more connections.")},
        {QRegularExpression(QStringLiteral("no such table|relation \"[^\"]*\" does not exist"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("A table the program needs is missing from the database: the database is empty, damaged "
                        "or from another installation. Ask your administrator to set the database up again or to "
                        "restore it from a backup.")},
        {QRegularExpression(QStringLiteral("readonly database|read-only file system|read-only transaction"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("The database cannot be changed: its files or the data folder are read-only for your "
                        "account. Ask your administrator to give your account write access to the data folder.")},
        {QRegularExpression(QStringLiteral("server does not support SSL"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("The database server offers no encrypted connection, and this workstation's settings ask for "
                        "one (SSL Mode). Nothing was sent to the server. Ask your administrator to turn encryption "
                        "(TLS) on at the server.")},
        {QRegularExpression(QStringLiteral("certificate verify failed|certificate has expired|does not match host "
                                           "name|root certificate file .* does not exist|could not read root "
                                           "certificate"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("The database server's certificate was refused: it is not signed by the authority this "
                        "workstation trusts (SSL Root Cert), has expired, or does not name the server the "
                        "workstation connects to. Nothing was sent to the server. Ask your administrator to check "
                        "the server's certificate and the workstation's connection settings.")},
        {QRegularExpression(QStringLiteral("unable to open database file"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("The database file cannot be opened: the data folder is missing or closed to your "
                        "account. Ask your administrator to check the data folder and its rights.")},
    };
    return failures;
}
} // namespace

QString TCvServerMessages::PlainWords(const QString& serverText)
{
    for (const TKnownFailure& failure : knownFailures())
        if (failure.pattern.match(serverText).hasMatch())
            return failure.words;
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
    static const QRegularExpression table(QStringLiteral("permission denied for (table|column|relation)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rowPolicy(QStringLiteral("row-level security"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (table.match(serverText).hasMatch())
        return ConfigurationRefused();
    if (rowPolicy.match(serverText).hasMatch())
        return NotBoundToTheUser();
    return QString();
}

QString TCvServerMessages::StatementTimedOut(int seconds)
{
    return QString(QLatin1String(kTimedOut) + QStringLiteral("%1 seconds (another workstation may hold the rows). The "
                                                             "change was not saved; please try again in a moment."))
        .arg(seconds);
}

bool TCvServerMessages::IsServerFailure(const QString& message)
{
    return !PlainWords(message).isEmpty() || message.startsWith(QLatin1String(kTimedOut)) ||
           message == ConfigurationRefused() || message == NotBoundToTheUser();
}

QString TCvServerMessages::WithPlainWords(const QString& serverText)
{
    const QString words = PlainWords(serverText);
    return words.isEmpty() ? serverText : words + QStringLiteral("\n\nThe database said: ") + serverText.trimmed();
}
