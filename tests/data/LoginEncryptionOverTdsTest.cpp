// Watches the wire through a POSIX-socket relay, and makes certificates for
// the TDS test server.
#if TAMRIK_POSIX_TEST_HELPERS && TAMRIK_TDS_TEST_SERVER

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "TdsTillFixture.h"
#include "data/Configuration.h"
#include "data/TillLink.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "sql/LoopbackListener.h"
#include "tds/Certificates.h"
#include "testsupport/LoopbackRelay.h"

namespace tamrik {
namespace {

using testing::LoopbackRelay;
using testing::TdsTestServer;
using testing::TdsTillFolder;

// What the wire shows of a login and of a statement after it.
QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// LOGIN7's password as it travels: every byte's nibbles swapped, then xor 0xA5.
QByteArray obfuscated(const QString& password) {
    QByteArray bytes = utf16(password);
    for (char& b : bytes) {
        const auto u = std::uint8_t(b);
        b = char(std::uint8_t((u << 4) | (u >> 4)) ^ 0xA5);
    }
    return bytes;
}

// Certificates of a test's own, in a folder of their own.
class CertificateFolder {
public:
    // A certificate (with `issuer`'s after it, as a chain) and its key.
    struct Files {
        QString certificate;
        QString key;
        QStringList serverKnobs() const {
            return {QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key};
        }
    };

    Files write(const QString& name, const tds::Identity& identity, const tds::Identity* issuer = nullptr) {
        Files files{dir_.filePath(name + QStringLiteral(".pem")),
                    dir_.filePath(name + QStringLiteral(".key"))};
        tds::writePem(files.certificate.toStdString(),
                      identity.certificatePem + (issuer ? issuer->certificatePem : std::string()));
        tds::writePem(files.key.toStdString(), identity.keyPem, true);
        return files;
    }

private:
    QTemporaryDir dir_;
};

tds::CertificateRequest serverSpec(const char* name) {
    tds::CertificateRequest request;
    request.commonName = name;
    (QString::fromLatin1(name).front().isDigit() ? request.ipAddresses : request.dnsNames).push_back(name);
    return request;
}

class LoginEncryptionOverTdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    }

    // Connects `folder`'s link to database "kasse" at `server`; the
    // failure's message, empty when it connected.
    static QString connectTo(TdsTillFolder& folder, const QString& server) {
        TillRow till = folder.till(QStringLiteral("kasse"));
        till.Ikk_Server = server;
        TillLink link = folder.makeLink();
        try {
            link.connectToTill(till);
            return {};
        } catch (const Error& e) {
            return e.message().isEmpty() ? QStringLiteral("(no message)") : e.message();
        }
    }
};

// Through a relay that keeps every byte: the central catalogue's answer
// (every till's login), a till's login and the statements. The default
// shows none of it; "request" hides the logins but not the catalogue's
// answer nor the statements (the server leaves the rest in the clear, as
// SQL Server does by default); "off" shows everything.
TEST_F(LoginEncryptionOverTdsTest, TheDefaultsLeaveNothingReadableOnTheWire) {
    struct Case {
        const char* name;
        const char* encrypt;  // the key's line; empty: the default
        bool loginVisible;
        bool answersVisible;
    };
    const Case cases[] = {
        {"default", "", false, false},
        {"request", "Encrypt=request\n", false, true},
        {"off", "Encrypt=off\n", true, true},
    };
    QTemporaryDir dir;
    const QString fleetFolder = dir.filePath(QStringLiteral("fleet"));
    QDir().mkpath(fleetFolder);
    TdsTestServer server(fleetFolder);
    LoopbackRelay relay(server.port());
    tools::FleetOptions options{.tills = 3};
    options.sqlServer = tools::SqlServerLogin{
        QStringLiteral("127.0.0.1,%1").arg(relay.port()), QLatin1String(TdsTestServer::kUser),
        QLatin1String(TdsTestServer::kPassword), TdsTestServer::testAuthority()};
    const tools::Fleet fleet = tools::buildDemoFleet(fleetFolder, options);
    const QString iniPath = QDir(fleet.folder).filePath(QLatin1String(Configuration::kFileName));
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray defaults = ini.readAll();
    ini.close();

    const QByteArray userOnWire = utf16(QLatin1String(TdsTestServer::kUser));
    const QByteArray passwordOnWire = obfuscated(QLatin1String(TdsTestServer::kPassword));
    const QByteArray tillPasswordInAnswer = utf16(QLatin1String(TdsTestServer::kPassword));
    const QByteArray catalogueQuery = utf16(QStringLiteral("internkundekasse"));
    const QByteArray tillQuery = utf16(QStringLiteral("TAMRIKPOS.INI"));
    qsizetype seenBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(defaults + c.encrypt);
        ini.close();
        const Configuration configuration = Configuration::load(iniPath);
        TillRow till;
        till.Ik_Avdelingsnummer = QStringLiteral("10");
        till.Ik_Kassenummer = QStringLiteral("1");
        {  // the relay carries one connection at a time
            sql::Connection central(configuration.centralConnectionSettings(fleet.folder + u'/'));
            central.open();
            sql::Query tills(central, central.sqlText(sql::Statement::TillsWithConnectionDetails));
            tills.open();
            ASSERT_FALSE(tills.isEmpty());
            EXPECT_EQ(tills.text(QStringLiteral("Ikk_Passord")), QLatin1String(TdsTestServer::kPassword));
            till.Ikk_Server = tills.text(QStringLiteral("Ikk_Server"));
            till.Ikk_Database = tills.text(QStringLiteral("Ikk_Database"));
            till.Ikk_Brukernavn = tills.text(QStringLiteral("Ikk_Brukernavn"));
            till.Ikk_Passord = tills.text(QStringLiteral("Ikk_Passord"));
        }
        {
            TillLink link(configuration, fleet.folder + u'/', {});
            link.connectToTill(till);
            EXPECT_FALSE(link.connectedInClear()) << "the server offers TLS";
            (void)link.fetchTillFiles();
        }
        const QByteArray all = relay.captured();
        const QByteArray wire = all.mid(seenBefore);
        seenBefore = all.size();
        ASSERT_FALSE(wire.isEmpty());
        // The tills' user name is the login's here: in the catalogue's answer too.
        EXPECT_EQ(wire.contains(userOnWire), c.loginVisible || c.answersVisible) << "user name";
        EXPECT_EQ(wire.contains(passwordOnWire), c.loginVisible) << "password in the login";
        EXPECT_EQ(wire.contains(tillPasswordInAnswer), c.answersVisible)
            << "a till's password in the catalogue";
        EXPECT_EQ(wire.contains(catalogueQuery), c.answersVisible) << "the catalogue's query";
        EXPECT_EQ(wire.contains(tillQuery), c.answersVisible) << "the till's query";
        EXPECT_EQ(configuration.connectionWarnings().isEmpty(), QByteArray(c.encrypt).isEmpty());
    }
}

// An impostor at the server's address (here a server with a certificate it
// made itself, as a relay that ends TLS shows its own) gets no login by
// default; with TrustServerCertificate=yes it does, and every run says so.
TEST_F(LoginEncryptionOverTdsTest, AnImpostorIsRefusedUnlessTrustServerCertificateIsYes) {
    TdsTillFolder folder;
    folder.newDatabase(QStringLiteral("kasse"));
    TdsTestServer impostor(folder.servedFolder(), {QStringLiteral("--tls")});

    EXPECT_EQ(connectTo(folder, folder.server().server()), QString()) << "the real server, checked";
    EXPECT_NE(connectTo(folder, impostor.server()), QString()) << "the impostor";
    EXPECT_TRUE(folder.configuration.connectionWarnings().isEmpty());

    folder.configuration.trustServerCertificate = true;
    EXPECT_EQ(connectTo(folder, impostor.server()), QString());
    const QStringList warnings = folder.configuration.connectionWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("TrustServerCertificate=yes i TamrikPosManager.ini")))
        << warnings[0].toStdString();
}

// A chain whose tills use self-signed certificates trusts exactly those: a
// server whose own certificate is in TrustedCertificates connects checked,
// and without it the same server is refused.
TEST_F(LoginEncryptionOverTdsTest, AServersOwnCertificateInTrustedCertificatesConnectsChecked) {
    CertificateFolder certificates;
    const auto own = certificates.write(QStringLiteral("own"), tds::makeIdentity(serverSpec("127.0.0.1")));
    TdsTillFolder folder(own.serverKnobs());
    folder.newDatabase(QStringLiteral("kasse"));

    folder.configuration.trustedCertificates = own.certificate;
    EXPECT_EQ(connectTo(folder, folder.server().server()), QString());
    folder.configuration.trustedCertificates.clear();  // the system's authorities only
    EXPECT_NE(connectTo(folder, folder.server().server()), QString());
}

// A certificate issued by a trusted authority is checked for the server's
// name and for its dates, whether the name is an address or a host name.
TEST_F(LoginEncryptionOverTdsTest, ACertificateIsCheckedByNameAndDate) {
    tds::CertificateRequest authoritySpec;
    authoritySpec.commonName = "Kjedens CA";
    authoritySpec.authority = true;
    const tds::Identity authority = tds::makeIdentity(authoritySpec);
    CertificateFolder certificates;
    const QString trusted = certificates.write(QStringLiteral("ca"), authority).certificate;

    struct Case {
        const char* name;
        tds::CertificateRequest request;
        const char* host;
        bool accepted;
    };
    tds::CertificateRequest expired = serverSpec("127.0.0.1");
    expired.notBeforeSeconds = -20 * 24 * 3600;
    expired.notAfterSeconds = -24 * 3600;
    tds::CertificateRequest notYet = serverSpec("127.0.0.1");
    notYet.notBeforeSeconds = 24 * 3600;
    const Case cases[] = {
        {"issued for the address", serverSpec("127.0.0.1"), "127.0.0.1", true},
        {"issued for the host name", serverSpec("localhost"), "localhost", true},
        {"issued for another name", serverSpec("kasse99.example"), "127.0.0.1", false},
        {"issued for another address", serverSpec("127.0.0.2"), "127.0.0.1", false},
        {"expired", expired, "127.0.0.1", false},
        {"not yet valid", notYet, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = certificates.write(QString::fromLatin1(c.name).replace(u' ', u'-'),
                                              tds::makeIdentity(c.request, &authority), &authority);
        TdsTillFolder folder(files.serverKnobs());
        folder.newDatabase(QStringLiteral("kasse"));
        folder.configuration.trustedCertificates = trusted;
        const QString failure =
            connectTo(folder, QStringLiteral("%1,%2").arg(QLatin1String(c.host)).arg(folder.server().port()));
        EXPECT_EQ(failure.isEmpty(), c.accepted) << failure.toStdString();
    }
}

// A server without TLS: "off" and "request" log in, with their warning on
// every run; the default refuses it and says which till and which setting.
TEST_F(LoginEncryptionOverTdsTest, OnlyRequireRefusesAServerWithoutEncryption) {
    TdsTillFolder folder({QLatin1String(TdsTestServer::kWithoutTls)});
    folder.newDatabase(QStringLiteral("kasse"));
    for (const auto& [encryption, key] : {std::pair{sql::Encryption::Off, "Encrypt=off"},
                                          std::pair{sql::Encryption::Request, "Encrypt=request"}}) {
        folder.configuration.encryption = encryption;
        TillLink link = folder.makeLink();
        EXPECT_NO_THROW(link.connectToTill(folder.till(QStringLiteral("kasse"))));
        // Under request the run names this server; off says it of every one.
        EXPECT_EQ(link.connectedInClear(), encryption == sql::Encryption::Request);
        const QStringList warnings = folder.configuration.connectionWarnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QLatin1String(key))) << warnings[0].toStdString();
        EXPECT_TRUE(
            warnings[0].contains(QStringLiteral("uten kryptering: passord og innstillinger kan leses "
                                                "på nettet")))
            << warnings[0].toStdString();
    }
    folder.configuration.encryption = sql::Encryption::Require;
    TillLink link = folder.makeLink();
    try {
        link.connectToTill(folder.till(QStringLiteral("kasse"), QStringLiteral("12"), QStringLiteral("3")));
        FAIL() << "connected without encryption";
    } catch (const sql::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("avd. 12 kasse 3"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Encrypt=require i TamrikPosManager.ini")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(folder.server().server())) << e.message().toStdString();
    }
}

// Every failure to connect names what was to be reached (the till, or the
// catalogue), the server and the reason; encryption is blamed only when
// the server did refuse it, and a refused certificate is named with its
// subject, its fingerprint and the key to change. Never the password.
TEST_F(LoginEncryptionOverTdsTest, AFailureNamesTheTillOrTheCatalogueTheServerAndTheReason) {
    TdsTillFolder folder;
    folder.newDatabase(QStringLiteral("kasse"));
    TdsTillFolder withoutTls({QLatin1String(TdsTestServer::kWithoutTls)});
    withoutTls.newDatabase(QStringLiteral("kasse"));
    TdsTestServer impostor(folder.servedFolder(), {QStringLiteral("--tls")});
    const QString nothingListening = QStringLiteral("127.0.0.1,%1").arg(sql::testing::refusedPort());
    struct Case {
        const char* name;
        QString server;
        QString database;
        QString password;
        QStringList reason;  // each in the message
    };
    const QString ours = folder.server().server();
    const Case cases[] = {
        {"wrong password",
         ours,
         QStringLiteral("kasse"),
         QStringLiteral("feil-passord"),
         {QStringLiteral("Login failed for user 'tamrik_test'")}},
        {"missing database",
         ours,
         QStringLiteral("finnes_ikke"),
         QLatin1String(TdsTestServer::kPassword),
         {QStringLiteral("Cannot open database \"finnes_ikke\"")}},
        {"nothing listening",
         nothingListening,
         QStringLiteral("kasse"),
         QLatin1String(TdsTestServer::kPassword),
         {QStringLiteral("[FreeTDS]")}},
        {"TLS refused",
         withoutTls.server().server(),
         QStringLiteral("kasse"),
         QLatin1String(TdsTestServer::kPassword),
         {QStringLiteral("tjeneren tilbyr ikke kryptering, og Encrypt=require i TamrikPosManager.ini")}},
        {"certificate refused",
         impostor.server(),
         QStringLiteral("kasse"),
         QLatin1String(TdsTestServer::kPassword),
         {QStringLiteral("tjenerens sertifikat er avvist: sertifikatet er ikke utstedt av noen"),
          QStringLiteral("CN=SSL_Self_Signed_Fallback"), QStringLiteral("SHA-256 "),
          QStringLiteral("TrustedCertificates i TamrikPosManager.ini")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TillRow till = folder.till(c.database, QStringLiteral("12"), QStringLiteral("3"));
        till.Ikk_Server = c.server;
        till.Ikk_Passord = c.password;
        TillLink link = folder.makeLink();
        QString message;
        try {
            link.connectToTill(till);
            ADD_FAILURE() << "connected";
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("Kunne ikke koble til avd. 12 kasse 3 på %1: ").arg(c.server)))
            << message.toStdString();
        for (const QString& reason : c.reason) EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        EXPECT_FALSE(message.contains(c.password));
        EXPECT_EQ(message.contains(QStringLiteral("Encrypt=require")), QByteArray(c.name) == "TLS refused");
    }

    // The central catalogue says it is the catalogue.
    Configuration central = folder.configuration;
    central.server = nothingListening;
    central.database = QStringLiteral("sentral");
    central.userName = QLatin1String(TdsTestServer::kUser);
    central.password = QLatin1String(TdsTestServer::kPassword);
    sql::Connection catalogue(central.centralConnectionSettings(folder.applicationFolder()));
    try {
        catalogue.open();
        ADD_FAILURE() << "connected";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Kunne ikke koble til kassekatalogen (den sentrale databasen) på %1: ")
                .arg(nothingListening)))
            << e.message().toStdString();
    }
}

}  // namespace
}  // namespace tamrik

#else

#include <gtest/gtest.h>

TEST(LoginEncryptionOverTdsTest, NeedsPosixSockets) {
    GTEST_SKIP() << "the test's helpers use POSIX sockets and the TDS test server";
}

#endif  // TAMRIK_POSIX_TEST_HELPERS && TAMRIK_TDS_TEST_SERVER
