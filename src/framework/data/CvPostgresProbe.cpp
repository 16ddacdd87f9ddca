#include "CvPostgresProbe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>
#include <vector>

namespace {
struct TAttempt
{
    bool reached = false; // connected, or done with the TLS handshake when only that was asked
    bool failed = false;
    ConnStatusType failedAt = CONNECTION_BAD; // the step the connection was at; BAD: before the first
    bool tlsBegun = false;                    // the server agreed to TLS
    QString sqlState;                         // the server's error code, when it sent one
    bool neededPassword = false;              // the server asked for a password the attempt did not have
};

// With PQERRORS_SQLSTATE, libpq ends an error the server sent with its SQLSTATE.
QString sqlStateOf(const char* message)
{
    static const QRegularExpression state(QStringLiteral("\\s([0-9A-Z]{5})\\s*$"));
    const QRegularExpressionMatch match = state.match(QString::fromUtf8(message));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool waitForSocket(PGconn* connection, PostgresPollingStatusType polling, const QDeadlineTimer& deadline)
{
    pollfd socket{PQsocket(connection), short(polling == PGRES_POLLING_WRITING ? POLLOUT : POLLIN), 0};
    if (socket.fd < 0)
        return false;
    for (;;) {
        const int ready = ::poll(&socket, 1, int(deadline.remainingTime()));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

// passwordless: an attempt that would send a password (PGPASSWORD, a service file's) is not made.
TAttempt attempt(const TCvPostgresProbe::TOptions& options, int timeoutSeconds, bool onlyTls, bool passwordless)
{
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : options) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    TAttempt result;
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectStartParams(keywords.data(), values.data(), 0), &PQfinish);
    if (!connection || (passwordless && *PQpass(connection.get()) != '\0'))
        return result;
    // In time: starting reads nothing from the server, it only opens the socket and sends the
    // first request.
    PQsetErrorVerbosity(connection.get(), PQERRORS_SQLSTATE);
    const QDeadlineTimer deadline{std::chrono::seconds(timeoutSeconds)};
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    for (ConnStatusType step = PQstatus(connection.get()); step != CONNECTION_BAD; step = PQstatus(connection.get())) {
        result.tlsBegun = result.tlsBegun || PQsslInUse(connection.get());
        // Back at CONNECTION_MADE with TLS in use, the handshake is done and the login not yet sent.
        if (polling == PGRES_POLLING_OK || (onlyTls && result.tlsBegun && step == CONNECTION_MADE)) {
            result.reached = true;
            return result;
        }
        if (!waitForSocket(connection.get(), polling, deadline))
            return result;
        polling = PQconnectPoll(connection.get());
        if (polling == PGRES_POLLING_FAILED) {
            result.failedAt = step;
            break;
        }
    }
    result.failed = true;
    result.sqlState = sqlStateOf(PQerrorMessage(connection.get()));
    result.neededPassword = PQconnectionNeedsPassword(connection.get()) != 0;
    return result;
}
} // namespace

TCvServerMessages::TFailure TCvPostgresProbe::Diagnose(const TOptions& options, int timeoutSeconds)
{
    using TFailure = TCvServerMessages::TFailure;
    // An empty folder: no password file, no authority to check a certificate against, nor a client
    // certificate of the workstation's that could fail before the server is heard.
    const QTemporaryDir empty;
    if (!empty.isValid())
        return TFailure::sfNone;
    const auto none = [&empty](const char* name) { return QFile::encodeName(empty.filePath(QLatin1String(name))); };
    // Asked again without the password: a server that asks for one was reached, and a second
    // password would count twice against the login there.
    TOptions withoutPassword;
    for (const auto& option : options)
        if (option.first != "password" && option.first != "passfile")
            withoutPassword.append(option);
    withoutPassword.emplaceBack("passfile", none("none.pass"));
    const TAttempt again = attempt(withoutPassword, timeoutSeconds, false, true);
    if (!again.failed)
        return TFailure::sfNone;
    // Which of the login's refusals it was, only a second password would tell.
    if (again.neededPassword)
        return TFailure::sfLoginRefused;
    if (!again.sqlState.isEmpty())
        return TCvServerMessages::PostgresFailure(again.sqlState);
    if (again.failedAt != CONNECTION_SSL_STARTUP)
        return TFailure::sfNone;

    // The same server, TLS required but its certificate not checked. No GSS encryption, which
    // would go on to the login.
    static const QList<QByteArray> replaced{"sslmode", "sslrootcert", "sslcert", "sslkey", "gssencmode"};
    TOptions unchecked;
    for (const auto& option : withoutPassword)
        if (!replaced.contains(option.first))
            unchecked.append(option);
    unchecked.emplaceBack("sslmode", "require");
    unchecked.emplaceBack("sslrootcert", none("none.crt"));
    unchecked.emplaceBack("sslcert", none("none.crt"));
    unchecked.emplaceBack("sslkey", none("none.key"));
    unchecked.emplaceBack("gssencmode", "disable");
    const TAttempt tls = attempt(unchecked, timeoutSeconds, true, true);
    if (tls.reached)
        return TFailure::sfCertificateRefused;
    if (tls.failed && tls.failedAt == CONNECTION_SSL_STARTUP && !tls.tlsBegun && tls.sqlState.isEmpty())
        return TFailure::sfNoEncryption;
    return TFailure::sfNone;
}

bool TCvPostgresProbe::NeedsPassword(const TOptions& options, int timeoutSeconds)
{
    const TAttempt attempted = attempt(options, timeoutSeconds, false, true);
    return attempted.failed && attempted.neededPassword;
}
