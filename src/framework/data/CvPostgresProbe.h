#pragma once

#include "CvServerMessages.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// Tells which failure a PostgreSQL connection met that the program words plainly, asking libpq
// itself rather than reading its words (which it gives in the workstation's language): it
// connects once more with the same options and notes the SQLSTATE the server sent or, where the
// server sent none, the step of the connection that failed. A failure while TLS was negotiated
// is asked once more without checking the server's certificate, stopping once the handshake is
// done: a server that completes it speaks TLS, so its certificate was refused; one that declines
// offers no encryption. That attempt sends the server nothing but the request and handshake.
class TCvPostgresProbe
{
public:
    // libpq's keywords and their values
    using TOptions = QList<QPair<QByteArray, QByteArray>>;

    // Each attempt gives up after timeoutSeconds, and tells none then.
    static TCvServerMessages::TFailure Diagnose(const TOptions& options, int timeoutSeconds);
};
