#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <mutex>

#include "data/sql/ConnectionSettings.h"
#include "data/sql/OdbcDriver.h"

namespace tamrik::sql {

// What FreeTDS is told of one server in its configuration file: where it is,
// whether to encrypt, and against which certificates to check the one it
// shows ("system": the system's authorities; empty: none, nothing checked).
// FreeTDS checks a certificate only through such a file.
struct FreeTdsServer {
    QString host;
    int port = 1433;
    Encryption encryption = Encryption::Require;
    QString caFile;
};

// The section `name` of a freetds.conf for `server`. A host that could not
// stand on a line of that file as one value (control characters, "[", "]",
// ";", "#", "=", blanks) throws tamrik::Error naming the server.
QString freeTdsSectionText(const QString& name, const FreeTdsServer& server);

// The FreeTDS configuration of this run: a freetds.conf in a private
// temporary folder of its own (never the user's home or /etc), found by
// FreeTDS through FREETDSCONF, with one section per server and security
// setting this run connects with, so that no freetds.conf of the user or
// the system changes how a connection is checked. Made on first use and
// removed when the program ends; the sections are added as servers come,
// the file replaced whole each time. Safe to use from several threads.
class FreeTdsConfiguration {
public:
    static FreeTdsConfiguration& instance();

    // The section to name (ODBC "Servername") for a connection with
    // `settings` to the server at `address` (its port known). With
    // TrustServerCertificate=no and encryption on, the section checks the
    // certificate and its name against the system's authorities and the
    // trusted certificates, kept in the folder as one bundle. Throws
    // tamrik::Error for a trusted-certificates file that cannot be read or
    // holds no certificate, and for a host that cannot stand in the file.
    QString sectionFor(const ServerAddress& address, const ConnectionSettings& settings);

    QString filePath() const;

private:
    FreeTdsConfiguration();
    QString caFileFor(const ConnectionSettings& settings);
    void writeFile(const QString& sections) const;

    std::mutex mutex_;
    QTemporaryDir folder_;
    std::map<QString, QString> sections_;  // what a section says -> its name
    QString text_;
    std::map<QString, QString> bundles_;  // trusted-certificates file -> bundle in the folder
};

// The certificates of a PEM file as read for TrustedCertificates: throws
// tamrik::Error naming the file when it is missing, unreadable or holds no
// certificate.
QByteArray trustedCertificatesPem(const QString& path);

}  // namespace tamrik::sql
