#pragma once

#include <QString>

namespace tamrik::sql {

// Asks the SQL Server Browser on `host` for the TCP port of a named
// instance, as Windows clients do: one SSRP request for that instance
// (UDP, `browserPort`), one answer awaited for at most `timeoutMs`. No
// answer, an answer for another instance or one without a TCP port throws
// tamrik::Error naming the server and the instance; there is no fallback
// to 1433, which may be another server.
int resolveInstancePort(const QString& host, const QString& instance, int browserPort, int timeoutMs);

// The TCP port in a browser's answer to a request for `instance` (the
// bytes after the three-byte header: "ServerName;H;InstanceName;I;...;tcp;
// PORT;...;;"); 0 when the answer is about another instance or names no
// TCP port.
int tcpPortFromBrowserAnswer(const QByteArray& answerText, const QString& instance);

}  // namespace tamrik::sql
