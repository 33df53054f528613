#pragma once

#include <QString>
#include <QStringList>

#include "data/sql/ConnectionSettings.h"

namespace tamrik::sql {

inline constexpr const char* kFreeTdsDriver = "FreeTDS";
bool isFreeTds(const QString& driver);
// Microsoft's drivers, best first.
QStringList microsoftOdbcDrivers();

// The drivers unixODBC knows (odbcinst.ini), by name.
QStringList installedOdbcDrivers();

// The provider table: which ODBC driver serves a provider, given the
// installed drivers. prAuto and prNativeClient take Microsoft's driver when
// one is installed, else FreeTDS; prSQL takes FreeTDS. A non-empty
// `override` names the driver outright. prCompact throws: SQL Server Compact
// does not exist on this system.
QString odbcDriverFor(Provider provider, const QString& override, const QStringList& installed);

// Host, port and instance of a server written "host", "host,port",
// "host\INSTANCE" or "host\INSTANCE,port". A given port wins; a named
// instance without one has its port found by the SQL Server Browser
// (SqlBrowser.h), never assumed; a plain host means 1433.
struct ServerAddress {
    QString host;
    int port = 1433;
    QString instance;
    bool portGiven = false;

    bool needsBrowser() const { return !instance.isEmpty() && !portGiven; }
};
ServerAddress parseServerAddress(const QString& server);

// An ODBC connection-string value in braces, a "}" doubled, so that no value
// can end its key early and add or change another.
QString odbcValue(const QString& value);

// The whole connection string for `driver` and the server at `address`
// (its port known), every value braced. It holds the password: it goes to
// the driver and nowhere else. For FreeTDS, which cannot take a "}" inside
// a value safely, such a value throws tamrik::Error (naming the field, not
// the value). FreeTDS is also given half the time-out as its statement
// time-out ("Timeout"), for the driver's own statements at login: a server
// that stops answering after login ends in an error, not a wait without end.
// Encryption and certificate checking are passed on as each driver names
// them: FreeTDS is given the server as `freeTdsSection`, a section of this
// run's freetds.conf (FreeTdsConfiguration.h), which says how the
// certificate is checked; it is required for FreeTDS and unused otherwise.
QString odbcConnectionString(const ConnectionSettings& settings, const QString& driver,
                             const ServerAddress& address, const QString& freeTdsSection);
// The same for settings.server, which must not need the browser, with this
// run's FreeTDS section for it.
QString odbcConnectionString(const ConnectionSettings& settings, const QString& driver);

}  // namespace tamrik::sql
