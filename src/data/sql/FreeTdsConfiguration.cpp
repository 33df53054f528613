/*
 * Keeps one freetds.conf for this run in a private temporary folder and points FreeTDS at it
 * through FREETDSCONF, with a section for each combination of host, port and security settings
 * met. sectionFor builds a section's text, reuses the name of an identical section already
 * written, and otherwise appends a new one and rewrites the whole file atomically. caFileFor
 * supplies the certificate file a section names, merging a trusted-certificates PEM file with the
 * system's authorities once per file. Both caches and the file text are guarded by the one mutex
 * taken in sectionFor.
 */
#include "data/sql/FreeTdsConfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/x509.h>

#include "support/AtomicFile.h"
#include "support/Error.h"
#include "support/Text.h"

namespace tamrik::sql {

namespace {

// A host name, an IPv4 address or an IPv6 address: nothing that could end
// the value, start a comment or another line of the file.
bool fitsTheFile(const QString& host) {
    // An empty host is refused; isLetterOrNumber also admits letters outside ASCII, and ':' is
    // kept for IPv6 addresses.
    if (host.isEmpty()) return false;
    for (const QChar c : host) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_' && c != u':') return false;
    }
    return true;
}

const char* encryptionWord(Encryption encryption) {
    // Indexed by the enum's value, so the order must follow Encryption's: Off 0, Request 1,
    // Require 2.
    static const char* const kWords[] = {"off", "request", "require"};
    return kWords[static_cast<int>(encryption)];
}

// The system's authorities as PEM: the bundle file OpenSSL reads
// (SSL_CERT_FILE, or the distribution's), as it is. Qt's list only where
// there is no such file: it parses every certificate, most of a second.
QByteArray systemAuthoritiesPem() {
    // OpenSSL names the environment variable that overrides its default bundle path; its value
    // wins when set.
    const QString fromEnvironment = qEnvironmentVariable(X509_get_default_cert_file_env());
    QFile bundle(fromEnvironment.isEmpty() ? QFile::decodeName(X509_get_default_cert_file())
                                           : fromEnvironment);
    if (bundle.open(QIODevice::ReadOnly)) {
        const QByteArray pem = bundle.readAll();
        // A file that cannot be opened or holds no PEM certificate header falls through to Qt's
        // list.
        if (pem.contains("-----BEGIN CERTIFICATE-----")) return pem;
    }
    QByteArray pem;
    for (const QSslCertificate& authority : QSslConfiguration::systemCaCertificates())
        pem += authority.toPem();
    return pem;
}

QString trustedKey() {
    // The setting's key as written in the configuration file, for use in error messages.
    return QStringLiteral("TrustedCertificates i %1").arg(QLatin1String(kConfigurationFileName));
}

}  // namespace

QString freeTdsSectionText(const QString& name, const FreeTdsServer& server) {
    // The host stands unquoted on a line of the file, so it is checked before anything is
    // formatted.
    if (!fitsTheFile(server.host))
        throw Error(QStringLiteral("Servernavnet \"%1\" kan ikke brukes: bare bokstaver, sifre og . - _ :")
                        .arg(text::escapedControls(server.host)));
    // Name "tamrik-1", host "kasse01", port 1433 and Require give "[tamrik-1]\n\thost =
    // kasse01\n\tport = 1433\n\ttds version = 7.4\n\tencryption = require\n".
    QString section =
        QStringLiteral("[%1]\n\thost = %2\n\tport = %3\n\ttds version = 7.4\n\tencryption = %4\n")
            .arg(name, server.host)
            .arg(server.port)
            .arg(QLatin1String(encryptionWord(server.encryption)));
    // With an empty caFile no ca file line is written and FreeTDS checks nothing; otherwise it
    // checks both the chain and the host name.
    if (!server.caFile.isEmpty())
        section += QStringLiteral("\tca file = %1\n\tcheck certificate hostname = yes\n").arg(server.caFile);
    return section;
}

QByteArray trustedCertificatesPem(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw Error(QStringLiteral("Finner ikke filen %1 som %2 peker på")
                        .arg(QDir::toNativeSeparators(path), trustedKey()));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Kan ikke lese filen %1 som %2 peker på: %3")
                        .arg(QDir::toNativeSeparators(path), trustedKey(), file.errorString()));
    const QByteArray bytes = file.readAll();
    // Parsing and then re-encoding keeps only the certificates; anything else in the file is left
    // out.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (certificates.isEmpty())
        throw Error(QStringLiteral("Filen %1 som %2 peker på, holder ingen sertifikater i PEM-form "
                                   "(-----BEGIN CERTIFICATE-----)")
                        .arg(QDir::toNativeSeparators(path), trustedKey()));
    QByteArray pem;
    for (const QSslCertificate& certificate : certificates) pem += certificate.toPem();
    return pem;
}

FreeTdsConfiguration& FreeTdsConfiguration::instance() {
    // A function-local static is built once on first call, even across threads; if the constructor
    // throws, the next call tries again.
    static FreeTdsConfiguration configuration;
    return configuration;
}

FreeTdsConfiguration::FreeTdsConfiguration()
    : folder_(QDir::tempPath() + QStringLiteral("/tamrik-freetds-XXXXXX")) {
    // QTemporaryDir replaces the XXXXXX with a unique name; if the folder cannot be made, nothing
    // is set up.
    if (!folder_.isValid())
        throw Error(
            QStringLiteral("Kan ikke lage en mappe for FreeTDS-oppsettet: %1").arg(folder_.errorString()));
    // text_ is still empty here, so only the header line is written, and the file exists before
    // FreeTDS is pointed at it.
    writeFile(text_);
    // Set once, before the first connection through FreeTDS: every one of
    // them comes here first.
    qputenv("FREETDSCONF", QFile::encodeName(filePath()));
}

QString FreeTdsConfiguration::filePath() const { return folder_.filePath(QStringLiteral("freetds.conf")); }

void FreeTdsConfiguration::writeFile(const QString& sections) const {
    writeFileAtomically(
        filePath(),
        QStringLiteral("; Written by TamrikPOS Manager for this run only.\n\n").append(sections).toUtf8());
}

QString FreeTdsConfiguration::caFileFor(const ConnectionSettings& settings) {
    // An empty result means no ca file line, so the certificate goes unchecked.
    if (settings.trustServerCertificate || settings.encryption == Encryption::Off) return {};
    if (settings.trustedCertificates.isEmpty()) return QStringLiteral("system");
    const QString trusted = QFileInfo(settings.trustedCertificates).absoluteFilePath();
    // The cache is keyed by absolute path, so each file is read and bundled once per run, and two
    // spellings of one path share a bundle.
    if (const auto known = bundles_.find(trusted); known != bundles_.end()) return known->second;
    // FreeTDS takes one file: the system's authorities and ours in it.
    const QByteArray bundle = trustedCertificatesPem(trusted) + systemAuthoritiesPem();
    // Bundles are numbered by count: ca-1.pem, ca-2.pem, and so on.
    const QString path = folder_.filePath(QStringLiteral("ca-%1.pem").arg(bundles_.size() + 1));
    writeFileAtomically(path, bundle);
    bundles_.emplace(trusted, path);
    return path;
}

QString FreeTdsConfiguration::sectionFor(const ServerAddress& address, const ConnectionSettings& settings) {
    // The lock also covers caFileFor, which changes bundles_ without a lock of its own.
    const std::lock_guard lock(mutex_);
    const FreeTdsServer server{address.host, address.port, settings.encryption, caFileFor(settings)};
    // The key is the section text with an empty name, so connections with the same host, port,
    // encryption and ca file share one section.
    const QString what = freeTdsSectionText(QString(), server);
    if (const auto known = sections_.find(what); known != sections_.end()) return known->second;
    // Names are numbered by count: tamrik-1, tamrik-2, and so on.
    const QString name = QStringLiteral("tamrik-%1").arg(sections_.size() + 1);
    const QString text = text_ + freeTdsSectionText(name, server) + QLatin1Char('\n');
    // The file is written before text_ and sections_ change, so a failed write leaves both as they
    // were and hands out no name missing from the file.
    writeFile(text);
    text_ = text;
    sections_.emplace(what, name);
    return name;
}

}  // namespace tamrik::sql
