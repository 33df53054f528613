#pragma once

#include <QString>

namespace tamrik::sql {

// Which engine a connection talks to. SQL Server is reached through ODBC;
// SQLite is the embedded stand-in used by the demo fleet and the tests.
enum class DatabaseKind { SqlServer, Sqlite };

// How a SQL Server login is made: with the given user name and password
// (auServer), or as the user running the program (auWindows; over ODBC a
// trusted, i.e. Kerberos, connection).
enum class Authentication { auServer, auWindows };

// The client provider a till or the central database asks for. Each maps
// onto an installed ODBC driver (see OdbcDriver.h); prCompact cannot be
// served on this system and makes open() fail.
enum class Provider { prAuto, prSQL, prNativeClient, prCompact };

// Whether a connection travels in TLS: Require (the default) encrypts
// everything and refuses a server that does not offer TLS; Request
// encrypts the login whenever the server offers it and the rest as the
// server decides; Off never asks for it.
enum class Encryption { Off, Request, Require };

inline constexpr int kDefaultTimeoutSeconds = 15;
// Where Windows clients ask the SQL Server Browser for a named instance's port.
inline constexpr int kSqlBrowserPort = 1434;

// The program's configuration file, where encryption is set; for messages.
inline constexpr const char* kConfigurationFileName = "TamrikPosManager.ini";

// Everything a Connection needs to open a database. A plain value: the
// caller fills it (trimmed values, see text::trimmed) and hands it over.
// There is never a login prompt.
//
// SQL Server: `server` is "host", "host,port" or "host\INSTANCE[,port]"; a
// named instance without a port is looked up with the SQL Server Browser
// within the time-out, a plain host means 1433. `database` is the database
// name.
//
// SQLite: `server` is a folder, taken against `baseFolder` when relative
// (the application folder), and `database` a file name in it. The file must
// exist; opening never creates one.
struct ConnectionSettings {
    DatabaseKind kind = DatabaseKind::SqlServer;
    QString server;
    QString database;
    QString userName;
    QString password;  // never logged, never part of an error text we compose
    Authentication authentication = Authentication::auServer;
    Provider provider = Provider::prAuto;
    // Time the client library is given to make the connection (the ODBC
    // login time-out, the browser look-up included; for SQLite how long to
    // wait for a locked file). On SQL Server it also bounds every statement
    // after login and every wait for a lock.
    int timeoutSeconds = kDefaultTimeoutSeconds;
    // UDP port of the SQL Server Browser; only tests change it.
    int sqlBrowserPort = kSqlBrowserPort;
    // Names the ODBC driver outright (e.g. "ODBC Driver 18 for SQL Server"),
    // overriding the choice by provider. Empty: choose by provider.
    QString odbcDriver;
    // SQLite only: folder against which a relative `server` is resolved.
    QString baseFolder;
    Encryption encryption = Encryption::Require;
    // No (the default): the server's certificate must be signed by an
    // authority this machine trusts or by one in `trustedCertificates`, or
    // be one of those, and carry the server's name. Yes: any certificate
    // is taken, an impostor's too.
    bool trustServerCertificate = false;
    // A PEM file (absolute path) of further certificates to trust: the
    // company's CA, or the servers' own self-signed certificates. Empty:
    // the system's authorities only.
    QString trustedCertificates;
    // What the connection reaches, for messages: "kassekatalogen", "avd. 10
    // kasse 1". A failure to open names it with the server and the reason.
    QString describedAs;
};

}  // namespace tamrik::sql
