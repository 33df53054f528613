#pragma once

#include "data/sql/ConnectionSettings.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tamrik::testing {

// tds_test_server serving `folder` on a free loopback port, for tests that
// go through the real ODBC driver. Started in the constructor (port 0, the
// port read from its "listening on" line); stopped in the destructor by
// closing its standard input, killed if it does not go.
//
// Like every SQL Server it offers encryption: by default with the tests'
// server certificate, issued by the tests' own authority for 127.0.0.1
// and localhost (testAuthority(), which the fixtures' configurations
// trust); with "--tls" in the knobs with a self-signed certificate it makes
// at its start, as an impostor would show; with "--tls-cert FILE --tls-key
// FILE" with those; with kWithoutTls not at all.
//
// A statement or procedure the server refused because it does not know it
// fails the running test when the server stops: a driver or a product
// change that sends something SQL Server's stand-in cannot vouch for must
// not pass as a log line. A test that sends such statements on purpose
// says so with expectRefusedStatements().
class TdsTestServer {
public:
    static constexpr const char* kUser = "tamrik_test";
    static constexpr const char* kPassword = "Tds-Test-Passord-1";
    // A knob of this fixture: a server that offers no encryption.
    static constexpr const char* kWithoutTls = "--without-tls";

    explicit TdsTestServer(const QString& folder, const QStringList& knobs = {});
    ~TdsTestServer();
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;

    // The tests' certificate authority (PEM), which issued the server's
    // default certificate: what a configuration's TrustedCertificates names.
    static QString testAuthority();

    int port() const { return port_; }
    QString server() const { return QStringLiteral("127.0.0.1,%1").arg(port_); }
    // SQL Server settings for `database` on this server with the test login.
    sql::ConnectionSettings loginTo(const QString& database) const {
        sql::ConnectionSettings s;
        s.server = server();
        s.database = database;
        s.userName = QLatin1String(kUser);
        s.password = QLatin1String(kPassword);
        s.provider = sql::Provider::prSQL;
        s.trustedCertificates = testAuthority();
        return s;
    }
    // What the server wrote to standard error so far.
    QString errorOutput();
    // The refused statements logged so far, one a line.
    QStringList refusedStatements();
    // The test sends statements the server refuses; they fail nothing.
    void expectRefusedStatements() { refusalsExpected_ = true; }

    // Marks a refused statement in the server's log.
    static constexpr const char* kRefusedMarker = "refused statement: ";

    // Whether the server can serve here: it is built on POSIX systems only,
    // and the FreeTDS ODBC driver must be registered (script/bootstrap
    // does it). A test that needs it skips itself otherwise.
    static bool available();
    static constexpr const char* kUnavailable =
        "no TDS test server here (built on POSIX systems only) or FreeTDS ODBC driver not registered "
        "(run script/bootstrap)";

private:
    QProcess process_;
    int port_ = 0;
    QString stderr_;
    bool refusalsExpected_ = false;
};

}  // namespace tamrik::testing
