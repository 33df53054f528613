#pragma once

#include <QString>

namespace tamrik::sql {

// What a SQL Server shows of its encryption before any login: whether it
// offers TLS and, if it does, whether its certificate would be accepted.
// The ODBC driver says only that a connection failed; this says why.
struct TlsProbeResult {
    enum class Outcome {
        NoAnswer,             // nothing listening, or no pre-login answer in time
        TlsRefused,           // the server offers no encryption
        CertificateAccepted,  // TLS with a certificate that passes the checks
        CertificateRefused,   // TLS with a certificate that does not
    };
    Outcome outcome = Outcome::NoAnswer;
    QString reason;       // why the certificate was refused
    QString subject;      // of the server's certificate
    QString fingerprint;  // its SHA-256, hex pairs joined by ":"
};

// Asks the server at `host`:`port` for TLS in a pre-login exchange, as a
// driver does, runs the handshake (nothing more: no login follows) and
// checks the certificate it shows against the system's authorities and
// the PEM file `trustedCertificates` (may be empty), for the name `host`.
// Gives up after `timeoutMs`. Never throws for what the server does.
TlsProbeResult probeServerTls(const QString& host, int port, const QString& trustedCertificates,
                              int timeoutMs);

// Whether the server at `host`:`port` answers a pre-login that asks for
// TLS with "not supported": a driver under Encrypt=request then logs in,
// and goes on, without encryption. False when it offers TLS and when no
// answer comes within `timeoutMs`.
bool serverRefusesTls(const QString& host, int port, int timeoutMs);

}  // namespace tamrik::sql
