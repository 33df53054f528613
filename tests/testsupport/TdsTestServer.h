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
class TdsTestServer {
public:
    static constexpr const char* kUser = "tamrik_test";
    static constexpr const char* kPassword = "Tds-Test-Passord-1";

    explicit TdsTestServer(const QString& folder, const QStringList& knobs = {});
    ~TdsTestServer();
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;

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
        return s;
    }
    // What the server wrote to standard error so far.
    QString errorOutput();

    // Whether the FreeTDS ODBC driver is registered (script/bootstrap does it).
    static bool freeTdsInstalled();

private:
    QProcess process_;
    int port_ = 0;
    QString stderr_;
};

}  // namespace tamrik::testing
