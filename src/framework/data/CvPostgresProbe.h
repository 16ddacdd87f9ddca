#pragma once

#include "CvServerMessages.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// Tells which failure a PostgreSQL connection met that the program words plainly, asking libpq
// itself rather than reading its words (which it gives in the workstation's language): it
// connects once more with the same options but no password and notes the SQLSTATE the server sent
// or, where the server sent none, the step of the connection that failed. A server that asks for
// the password was reached, and is not asked again: a wrong password counts once against the login. A failure while TLS
// was negotiated is asked once more without checking the server's certificate, stopping once the handshake is done: a
// server that completes it speaks TLS, so its certificate was refused; one that declines offers no encryption. That
// attempt sends the server nothing but the request and handshake.
class TCvPostgresProbe
{
public:
    // libpq's keywords and their values
    using TOptions = QList<QPair<QByteArray, QByteArray>>;

    // Each attempt gives up after timeoutSeconds, and tells none then.
    static TCvServerMessages::TFailure Diagnose(const TOptions& options, int timeoutSeconds);
    // Whether the server asks for a password that neither options nor libpq's own sources
    // (PGPASSWORD, the password or service file) give. Sends no password: with one at hand it
    // answers false without connecting.
    static bool NeedsPassword(const TOptions& options, int timeoutSeconds);
};
