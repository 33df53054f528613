#pragma once

#include <QString>

#include "data/sql/ConnectionSettings.h"
#include "support/Error.h"

namespace tamrik {

// The settings file "TamrikPosManager.ini" of the application folder,
// section "General". Missing file, section or key: the default. Read once,
// never written.
//
// Keys:
//   Server, Database, UserName, Password  the central database; an empty
//                                         UserName means Windows authentication
//   Driver      "SQLServer" (default; through ODBC) or "SQLite" (servers are
//               folders, databases files in them)
//   OdbcDriver  names the ODBC driver outright, e.g. "ODBC Driver 18 for SQL
//               Server"; empty: chosen by each connection's provider
//   CodePage    code page of the tills' settings files: a number (1252,
//               65001 for UTF-8, ...) or a name ("windows-1252"); default
//               1252; single-byte pages and UTF-8 only
//   Parallel    how many tills the fetch and the update work on at once,
//               1 to 256; default 16; 1 visits one till after another
//   HistoryDays days to keep the files fetched from and sent to each till
//               (IniFiles/historikk/); default 90, 0 keeps them all
//   Encrypt     require (default: everything in TLS, a server without it
//               refused) | request (the login in TLS when the server offers
//               it, the rest as the server decides) | off; for every SQL
//               Server connection, central and tills
//   TrustServerCertificate
//               no (default: the server's certificate must be signed by an
//               authority this machine trusts or be in TrustedCertificates,
//               and carry the server's name) | yes (any certificate, an
//               impostor's too)
//   TrustedCertificates
//               a PEM file, relative to the application folder: the
//               company's CA, or the servers' own self-signed certificates,
//               trusted beside the system's authorities
// No usable configuration file: the message, several lines long, names the
// file and the folder looked in, shows what to put in it and where
// deploy.ini can move the folder. Its text is the program's own (names in it
// have their control characters escaped), so it may be shown as it stands.
class ConfigurationMissing : public Error {
public:
    using Error::Error;
};

struct Configuration {
    static constexpr const char* kFileName = sql::kConfigurationFileName;
    static constexpr int kTillTimeoutSeconds = 6;
    static constexpr int kDefaultParallel = 16;
    static constexpr int kMaxParallel = 256;

    QString server;
    QString database;
    QString userName;
    QString password;
    sql::DatabaseKind driver = sql::DatabaseKind::SqlServer;
    QString odbcDriver;
    QString codePage = QStringLiteral("windows-1252");  // a name QStringEncoder/-Decoder accept
    int parallel = kDefaultParallel;
    int historyDays = 90;
    sql::Encryption encryption = sql::Encryption::Require;
    bool trustServerCertificate = false;
    QString trustedCertificates;  // absolute path; empty: none
    // Time-out of every till connection: login, each statement, each lock
    // wait. Not a key of the file; tests shorten it.
    int tillTimeoutSeconds = kTillTimeoutSeconds;

    // Reads the file; throws ConfigurationMissing when it is missing or
    // empty, tamrik::Error for a Driver, CodePage, HistoryDays, Encrypt or
    // TrustServerCertificate value that this program does not know, and for
    // a TrustedCertificates file that holds no certificate.
    static Configuration load(const QString& filePath);

    // The central connection: the four keys, SQL Server login when UserName
    // is set and Windows authentication when it is empty, automatic
    // provider, 15 s time-out. SQLite folders are taken against
    // `applicationFolder`.
    sql::ConnectionSettings centralConnectionSettings(const QString& applicationFolder) const;

    // What every till connection starts from: the driver, the ODBC driver
    // override, the base folder, SQL Server login, provider prSQL and a 6 s
    // time-out. The till link adds server, database, login and provider.
    sql::ConnectionSettings tillConnectionSettings(const QString& applicationFolder) const;

    // One line for each setting that leaves the SQL Server connections
    // readable or open to an impostor (Encrypt=off or request,
    // TrustServerCertificate=yes), naming the central database and the
    // tills; none with the defaults or over SQLite. Logged by every run.
    QStringList connectionWarnings() const;

    // "1252" -> "windows-1252", "65001" -> "UTF-8", a name unchanged; throws
    // when no converter of that name exists, and for a code page in which
    // line ends and the file's markers are not single ASCII bytes (UTF-16,
    // double-byte pages): only single-byte pages and UTF-8 are accepted.
    static QString codePageName(const QString& value);

    // The number of tills worked on at once from its text (the key's value
    // or --parallel); empty gives the default. Throws tamrik::Error naming
    // `source` for anything but a whole number from 1 to kMaxParallel.
    static int parallelFrom(const QString& value, const QString& source);

    // The guidance for a first start: `problem` (one line), then what a
    // minimal file holds, the installed commented example when there is
    // one, and the folders where a deploy.ini would choose another folder.
    static QString missingFileHelp(const QString& problem, const QStringList& deployFolders,
                                   const QString& exampleFile);
};

}  // namespace tamrik
