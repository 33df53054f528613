#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tamrik::tools {

// What is special about a till of the demo fleet, for tests and the demo.
enum class TillCase {
    Ordinary,          // a published file without byte-order mark (windows-1252)
    Utf8Bom,           // a published file in UTF-8 with byte-order mark
    NoPublishedFile,   // BinaryObject holds nothing for the head office
    PublishedStatus1,  // the only published row has status 1: nothing to fetch
    TwoLeftRows,       // two direction-0 rows (files left by the head office)
    MissingDatabase,   // the catalogue names a database file that does not exist
    Inactive,          // ikk_aktiv = 0: not offered for choice
};

struct FleetTill {
    int kuId = 0;
    QString avdelingsnummer;
    QString kassenummer;
    QString address;
    QString server;    // folder of the till databases, relative to the fleet folder
    QString database;  // file name
    std::optional<int> provider;
    TillCase tillCase = TillCase::Ordinary;
};

// A fleet served by a SQL Server (the TDS test server over the fleet's own
// files): the catalogue and the configuration name this server and login.
struct SqlServerLogin {
    QString server;  // "host,port" or "host\\INSTANCE"
    QString user;
    QString password;
    // The certificates the configuration trusts (TrustedCertificates=): the
    // test server's own, or the authority that issued it. As written.
    QString trustedCertificates = {};
};

struct FleetOptions {
    int tills = 40;
    unsigned seed = 1;
    QString tillPassword = QStringLiteral("Kasse-Passord-1");
    QString codePage = QStringLiteral("1252");
    // The file each till publishes, by till index; when not set, the demo
    // file (about twenty settings). Benchmarks give larger ones.
    std::function<QStringList(int tillIndex)> settingsFile = {};
    // Set: the configuration says Driver=SQLServer with this server and
    // login, the central database is "sentral" and each till's database is
    // its file name without ".db" on the same server. The files are the
    // same SQLite files either way.
    std::optional<SqlServerLogin> sqlServer = {};
};

struct Fleet {
    QString folder;                // holds TamrikPosManager.ini, the central catalogue and the till folder
    QString centralFile;           // absolute path of the central catalogue
    std::vector<FleetTill> tills;  // server and database: the till's file, whatever serves it

    QString tillFile(const FleetTill& till) const;
};

inline constexpr const char* kCentralDatabase = "sentral.db";
inline constexpr const char* kTillFolder = "kasser";

// Builds a demo fleet in `folder` (created if missing; files already there
// are an error): a SQLite central catalogue of `options.tills` tills in
// departments of one to three tills, one SQLite till database per till with
// BinaryObject, and a TamrikPosManager.ini that points at them. The first
// tills cover the special cases of TillCase, the rest are ordinary or carry
// a UTF-8 file; provider codes vary (NULL, 0, 2, 3, 4, 1).
Fleet buildDemoFleet(const QString& folder, const FleetOptions& options = {});

// Writes a deploy.ini in `programFolder` that points at `fleetFolder`.
void writeDeployFile(const QString& programFolder, const QString& fleetFolder);

}  // namespace tamrik::tools
