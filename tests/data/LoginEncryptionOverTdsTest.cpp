// Watches the wire through a POSIX-socket relay.
#if TAMRIK_POSIX_TEST_HELPERS

#include <gtest/gtest.h>

#include "TdsTillFixture.h"
#include "data/TillLink.h"
#include "data/sql/DatabaseError.h"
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

class LoginEncryptionOverTdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    }
};

// Through a relay that keeps every byte: with the server offering TLS, as
// every SQL Server does, "request" hides the login (the statements after
// it go as the server decides: in the clear here, as under SQL Server's
// default), "require" hides everything, "off" shows it all.
TEST_F(LoginEncryptionOverTdsTest, TheLoginCrossesTheWireEncryptedUnlessSwitchedOff) {
    struct Case {
        const char* name;
        sql::Encryption encryption;
        bool loginVisible;
        bool statementsVisible;
    };
    const Case cases[] = {
        {"off", sql::Encryption::Off, true, true},
        {"request", sql::Encryption::Request, false, true},
        {"require", sql::Encryption::Require, false, false},
    };
    TdsTillFolder folder;  // offering encryption, as SQL Server does
    folder.newDatabase(QStringLiteral("kasse"));
    const QByteArray userOnWire = utf16(QLatin1String(TdsTestServer::kUser));
    const QByteArray passwordOnWire = obfuscated(QLatin1String(TdsTestServer::kPassword));
    const QByteArray statementOnWire = utf16(QStringLiteral("TAMRIKPOS.INI"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackRelay relay(folder.server().port());
        folder.configuration.encryption = c.encryption;
        TillRow till = folder.till(QStringLiteral("kasse"));
        till.Ikk_Server = QStringLiteral("127.0.0.1,%1").arg(relay.port());
        TillLink link = folder.makeLink();
        link.connectToTill(till);
        EXPECT_EQ(link.fetchSettingsFile(), QStringList());

        const QByteArray wire = relay.captured();
        EXPECT_EQ(wire.contains(userOnWire), c.loginVisible) << "user name";
        EXPECT_EQ(wire.contains(passwordOnWire), c.loginVisible) << "password";
        EXPECT_EQ(wire.contains(statementOnWire), c.statementsVisible) << "statements";
    }
}

// A server without TLS: "off" and "request" log in as before, "require"
// refuses it and says which till and which setting.
TEST_F(LoginEncryptionOverTdsTest, OnlyRequireRefusesAServerWithoutEncryption) {
    TdsTillFolder folder({QLatin1String(TdsTestServer::kWithoutTls)});
    folder.newDatabase(QStringLiteral("kasse"));
    for (const sql::Encryption encryption : {sql::Encryption::Off, sql::Encryption::Request}) {
        folder.configuration.encryption = encryption;
        TillLink link = folder.makeLink();
        EXPECT_NO_THROW(link.connectToTill(folder.till(QStringLiteral("kasse"))));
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
    }
}

// FreeTDS cannot be told to check the certificate: asked to, the link
// refuses to connect rather than take the till's self-signed one unchecked.
TEST_F(LoginEncryptionOverTdsTest, AnUncheckableCertificateIsNeverTakenWhenTrustIsOff) {
    TdsTillFolder folder;  // offering encryption, as SQL Server does
    folder.newDatabase(QStringLiteral("kasse"));
    folder.configuration.trustServerCertificate = false;
    TillLink link = folder.makeLink();
    try {
        link.connectToTill(folder.till(QStringLiteral("kasse")));
        FAIL() << "connected with a certificate nobody checked";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("TrustServerCertificate=no")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("sertifikat"))) << e.message().toStdString();
    }
}

}  // namespace
}  // namespace tamrik

#else

#include <gtest/gtest.h>

TEST(LoginEncryptionOverTdsTest, NeedsPosixSockets) {
    GTEST_SKIP() << "the test's helpers use POSIX sockets";
}

#endif  // TAMRIK_POSIX_TEST_HELPERS
