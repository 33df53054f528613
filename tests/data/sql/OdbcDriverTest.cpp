/*
 * Tests the ODBC layer for SQL Server. odbcDriverFor picks a driver name from the Provider, an
 * optional override and the installed drivers, and parseServerAddress splits "host\instance,port".
 * odbcConnectionString builds the string for each driver, and freeTdsSectionText and
 * FreeTdsConfiguration write freetds.conf sections. A FreeTDS string names such a section through
 * Servername, so host, port and certificate checks live in the section while database, user and
 * password stay braced in the string. FreeTDS refuses a closing brace in a value, while the other
 * drivers get it doubled.
 */
#include "data/sql/FreeTdsConfiguration.h"
#include "data/sql/OdbcDriver.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/Error.h"
#include "tds/Certificates.h"

namespace tamrik::sql {
namespace {

// Driver names as they appear in the installed list passed to odbcDriverFor.
const QString kFreeTds = QStringLiteral("FreeTDS");
const QString kMs18 = QStringLiteral("ODBC Driver 18 for SQL Server");
const QString kMs17 = QStringLiteral("ODBC Driver 17 for SQL Server");

TEST(OdbcDriverTest, ProviderTable) {
    struct Case {
        Provider provider;
        QStringList installed;
        QString override;
        QString expected;
    };
    // prAuto takes version 18, then 17, then FreeTDS; prNativeClient prefers 17 to FreeTDS; prSQL
    // keeps FreeTDS even with 18 installed. An override wins and need not be among the installed
    // drivers.
    const Case cases[] = {
        {Provider::prAuto, {kFreeTds}, {}, kFreeTds},
        {Provider::prAuto, {kFreeTds, kMs17, kMs18}, {}, kMs18},
        {Provider::prAuto, {kFreeTds, kMs17}, {}, kMs17},
        {Provider::prNativeClient, {kFreeTds}, {}, kFreeTds},
        {Provider::prNativeClient, {kMs17, kFreeTds}, {}, kMs17},
        {Provider::prSQL, {kFreeTds, kMs18}, {}, kFreeTds},
        {Provider::prSQL, {kFreeTds}, QStringLiteral("My Driver"), QStringLiteral("My Driver")},
        {Provider::prAuto, {kMs18}, QStringLiteral("FreeTDS"), kFreeTds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.provider));
        EXPECT_EQ(odbcDriverFor(c.provider, c.override, c.installed), c.expected);
    }
    // SQL Server Compact does not exist here, whatever is installed or named.
    EXPECT_THROW(odbcDriverFor(Provider::prCompact, {}, {kFreeTds, kMs18}), Error);
    // prCompact throws even when the override names an installed driver.
    EXPECT_THROW(odbcDriverFor(Provider::prCompact, kFreeTds, {kFreeTds}), Error);
}

// Only the four login fields are set; provider, encryption, authentication and time-out keep their
// defaults.
ConnectionSettings login(const QString& server, const QString& database, const QString& user,
                         const QString& password) {
    ConnectionSettings s;
    s.server = server;
    s.database = database;
    s.userName = user;
    s.password = password;
    return s;
}

TEST(OdbcDriverTest, ServerAddressHasAPortOrNeedsTheBrowser) {
    struct Case {
        const char* server;
        const char* host;
        int port;
        const char* instance;
        bool needsBrowser;
    };
    // With no port the host gets 1433. A named instance without a port needs the browser and its
    // port is left unchecked, while a port after the instance removes that need. Blanks around the
    // comma are dropped.
    const Case cases[] = {
        {"kasse01", "kasse01", 1433, "", false},
        {"kasse01,1500", "kasse01", 1500, "", false},
        {"kasse01\\SQLEXPRESS", "kasse01", 0, "SQLEXPRESS", true},
        {"kasse01\\SQLEXPRESS,49170", "kasse01", 49170, "SQLEXPRESS", false},
        {"10.0.0.5 , 1600", "10.0.0.5", 1600, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const ServerAddress a = parseServerAddress(QString::fromUtf8(c.server));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.instance, QString::fromUtf8(c.instance));
        EXPECT_EQ(a.needsBrowser(), c.needsBrowser);
        if (!c.needsBrowser) {
            EXPECT_EQ(a.port, c.port);
        }
    }
    // A named instance whose port is unknown is never given 1433.
    EXPECT_THROW(odbcConnectionString(login("kasse01\\SQLEXPRESS", "d", "u", "p"), kFreeTds), Error);
    // A trailing comma, a non-numeric port, 70000, 0 and an empty instance name are each refused.
    for (const char* bad : {"kasse01,", "kasse01,abc", "kasse01,70000", "kasse01,0", "kasse01\\"}) {
        EXPECT_THROW(parseServerAddress(QString::fromUtf8(bad)), Error) << bad;
    }
}

// FreeTDS is given the server as a section of this run's freetds.conf.
TEST(OdbcDriverTest, FreeTdsConnectionString) {
    // The password keeps its ';', '=' and '{' inside the braces; host and port reach FreeTDS only
    // through the section named by the last argument.
    const ConnectionSettings kasse = login("kasse01\\SQL,1500", "Kasse", "sa", "p;w=d{x");
    EXPECT_EQ(
        odbcConnectionString(kasse, kFreeTds, parseServerAddress(kasse.server), QStringLiteral("tamrik-1")),
        QStringLiteral("DRIVER={FreeTDS};Servername={tamrik-1};DATABASE={Kasse};UID={sa};"
                       "PWD={p;w=d{x};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=7;Encryption=require"));
    // With auWindows the string carries Trusted_Connection=Yes instead of UID and PWD, so the
    // password is left out.
    ConnectionSettings windows = login("srv", "Sentral", "", "unused");
    windows.authentication = Authentication::auWindows;
    EXPECT_EQ(
        odbcConnectionString(windows, kFreeTds, parseServerAddress(windows.server), QStringLiteral("s")),
        QStringLiteral("DRIVER={FreeTDS};Servername={s};DATABASE={Sentral};"
                       "Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8;Timeout=7;"
                       "Encryption=require"));
}

TEST(OdbcDriverTest, FreeTdsRefusesAClosingBraceInAnyValueWithoutShowingIt) {
    const QString hostile = QStringLiteral("x};SERVER=evil;PORT=1");
    for (int field = 0; field < 3; ++field) {
        ConnectionSettings s = login("srv", "db", "user", "pw");
        // Each pass puts the value into the database, user name or password in turn.
        QString* target[] = {&s.database, &s.userName, &s.password};
        *target[field] = hostile;
        try {
            odbcConnectionString(s, kFreeTds, parseServerAddress(s.server), QStringLiteral("s"));
            ADD_FAILURE() << "accepted field " << field;
        } catch (const Error& e) {
            // The refusal's message must not echo the value it refused.
            EXPECT_FALSE(e.message().contains(hostile));
        }
    }
}

// A section says where the server is and how its certificate is checked;
// a host that could add a line or a key of its own is refused.
TEST(OdbcDriverTest, FreeTdsSectionChecksTheCertificateAndTakesOnlyAHostName) {
    EXPECT_EQ(freeTdsSectionText(QStringLiteral("tamrik-2"),
                                 {QStringLiteral("kasse01.example"), 1500, Encryption::Require,
                                  QStringLiteral("/tmp/x/ca-1.pem")}),
              QStringLiteral("[tamrik-2]\n\thost = kasse01.example\n\tport = 1500\n\ttds version = 7.4\n"
                             "\tencryption = require\n\tca file = /tmp/x/ca-1.pem\n"
                             "\tcheck certificate hostname = yes\n"));
    // With no CA path the section has neither a ca file line nor the host name check.
    EXPECT_EQ(
        freeTdsSectionText(QStringLiteral("s"), {QStringLiteral("10.0.0.5"), 1433, Encryption::Request, {}}),
        QStringLiteral("[s]\n\thost = 10.0.0.5\n\tport = 1433\n\ttds version = 7.4\n"
                       "\tencryption = request\n"));
    for (const char* host : {"kasse-01", "::1", "kasse_01.example.local"})
        EXPECT_NO_THROW(
            freeTdsSectionText(QStringLiteral("s"), {QString::fromUtf8(host), 1433, Encryption::Off, {}}))
            << host;
    // Each refused host is empty or holds a blank, a newline, or one of ; # = [ ] { }.
    for (const char* host : {"", "x};SERVER=evil", "kasse\n[global]", "a b", "a;b", "a#b", "a=b", "[a]"})
        EXPECT_THROW(
            freeTdsSectionText(QStringLiteral("s"), {QString::fromUtf8(host), 1433, Encryption::Off, {}}),
            Error)
            << host;
}

// FreeTDS takes one file of authorities: the section checks against the
// trusted certificates and the system's authorities together, the latter
// as the system's bundle file (SSL_CERT_FILE here) holds them.
TEST(OdbcDriverTest, FreeTdsChecksAgainstTheTrustedCertificatesAndTheSystemsAuthorities) {
    QTemporaryDir dir;
    // Makes authority certificates with tds::makeIdentity; each is written to its own PEM file in
    // the temporary folder.
    const auto certificate = [](const char* name) {
        tds::CertificateRequest request;
        request.commonName = name;
        request.authority = true;
        return tds::makeIdentity(request).certificatePem;
    };
    const std::string trusted = certificate("Kjedens CA");
    const std::string system = certificate("Systemets CA");
    const QString trustedFile = dir.filePath(QStringLiteral("kjeden.pem"));
    const QString systemFile = dir.filePath(QStringLiteral("system.pem"));
    tds::writePem(trustedFile.toStdString(), trusted);
    tds::writePem(systemFile.toStdString(), system);
    // isNull tells an unset variable from an empty one, so the environment is put back exactly as
    // found.
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(systemFile));

    ConnectionSettings s = login("kasse01.example,1500", "db", "u", "p");
    s.trustedCertificates = trustedFile;
    FreeTdsConfiguration& configuration = FreeTdsConfiguration::instance();
    // sectionFor writes the section into the configuration file and returns its name.
    const QString section = configuration.sectionFor(parseServerAddress(s.server), s);
    // Restored right after sectionFor, before any ASSERT can end the test early.
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);

    QFile conf(configuration.filePath());
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(conf.readAll());
    // [^[]* keeps the match inside this section, stopping at the next section's opening bracket.
    const QRegularExpressionMatch caFile =
        QRegularExpression(QStringLiteral("\\[%1\\][^[]*ca file = ([^\\n]+)\\n").arg(section)).match(text);
    ASSERT_TRUE(caFile.hasMatch()) << text.toStdString();
    QFile bundle(caFile.captured(1));
    ASSERT_TRUE(bundle.open(QIODevice::ReadOnly));
    const QByteArray pem = bundle.readAll();
    // Both certificates, trimmed, must appear in the one bundle the section points to.
    EXPECT_TRUE(pem.contains(QByteArray::fromStdString(trusted).trimmed()));
    EXPECT_TRUE(pem.contains(QByteArray::fromStdString(system).trimmed()));
}

TEST(OdbcDriverTest, MicrosoftDriverGetsDoubledBraces) {
    // The server goes into the string as host,port with the 1433 default, and each } in a value is
    // doubled.
    EXPECT_EQ(odbcConnectionString(login("srv", "d}b", "u", "a};PWD=b"), kMs18),
              QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv,1433};DATABASE={d}}b};"
                             "UID={u};PWD={a}};PWD=b};Encrypt=yes;TrustServerCertificate=no"));
}

// Each driver gets encryption in its own words.
TEST(OdbcDriverTest, EncryptionAsEachDriverNamesIt) {
    struct Case {
        Encryption encryption;
        bool trust;
        const char* freeTds;
        const char* microsoft;
    };
    // FreeTDS names all three encryption levels and ignores the trust flag. The other drivers know
    // only Encrypt=yes or no, so Request becomes Encrypt=no, and trust becomes
    // TrustServerCertificate.
    const Case cases[] = {
        {Encryption::Off, true, "Encryption=off", "Encrypt=no;TrustServerCertificate=yes"},
        {Encryption::Request, true, "Encryption=request", "Encrypt=no;TrustServerCertificate=yes"},
        {Encryption::Require, true, "Encryption=require", "Encrypt=yes;TrustServerCertificate=yes"},
        {Encryption::Require, false, "Encryption=require", "Encrypt=yes;TrustServerCertificate=no"},
        {Encryption::Request, false, "Encryption=request", "Encrypt=no;TrustServerCertificate=no"},
    };
    for (const Case& c : cases) {
        ConnectionSettings s = login("srv", "db", "u", "p");
        s.encryption = c.encryption;
        s.trustServerCertificate = c.trust;
        SCOPED_TRACE(c.microsoft);
        const ServerAddress address = parseServerAddress(s.server);
        // Drivers other than FreeTDS use no section, so an empty name is passed.
        EXPECT_TRUE(odbcConnectionString(s, kMs18, address, {}).endsWith(QLatin1String(c.microsoft)));
        EXPECT_TRUE(odbcConnectionString(s, kFreeTds, address, QStringLiteral("s"))
                        .endsWith(QLatin1String(c.freeTds)));
    }
}
}  // namespace
}  // namespace tamrik::sql
