#include "data/sql/OdbcDriver.h"

#include <gtest/gtest.h>

#include "support/Error.h"

namespace tamrik::sql {
namespace {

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
    EXPECT_THROW(odbcDriverFor(Provider::prCompact, kFreeTds, {kFreeTds}), Error);
}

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
    for (const char* bad : {"kasse01,", "kasse01,abc", "kasse01,70000", "kasse01,0", "kasse01\\"}) {
        EXPECT_THROW(parseServerAddress(QString::fromUtf8(bad)), Error) << bad;
    }
}

TEST(OdbcDriverTest, FreeTdsConnectionString) {
    EXPECT_EQ(
        odbcConnectionString(login("kasse01\\SQL,1500", "Kasse", "sa", "p;w=d{x"), kFreeTds),
        QStringLiteral("DRIVER={FreeTDS};SERVER={kasse01};PORT=1500;DATABASE={Kasse};UID={sa};"
                       "PWD={p;w=d{x};TDS_Version=7.4;ClientCharset=UTF-8;Timeout=7;Encryption=request"));
    ConnectionSettings windows = login("srv", "Sentral", "", "unused");
    windows.authentication = Authentication::auWindows;
    EXPECT_EQ(odbcConnectionString(windows, kFreeTds),
              QStringLiteral("DRIVER={FreeTDS};SERVER={srv};PORT=1433;DATABASE={Sentral};"
                             "Trusted_Connection=Yes;TDS_Version=7.4;ClientCharset=UTF-8;Timeout=7;"
                             "Encryption=request"));
}

TEST(OdbcDriverTest, FreeTdsRefusesAClosingBraceInAnyValueWithoutShowingIt) {
    const QString hostile = QStringLiteral("x};SERVER=evil;PORT=1");
    for (int field = 0; field < 4; ++field) {
        ConnectionSettings s = login("srv", "db", "user", "pw");
        QString* target[] = {&s.server, &s.database, &s.userName, &s.password};
        *target[field] = hostile;
        try {
            odbcConnectionString(s, kFreeTds);
            ADD_FAILURE() << "accepted field " << field;
        } catch (const Error& e) {
            EXPECT_FALSE(e.message().contains(hostile));
        }
    }
}

TEST(OdbcDriverTest, MicrosoftDriverGetsDoubledBraces) {
    EXPECT_EQ(odbcConnectionString(login("srv", "d}b", "u", "a};PWD=b"), kMs18),
              QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv,1433};DATABASE={d}}b};"
                             "UID={u};PWD={a}};PWD=b};Encrypt=no;TrustServerCertificate=yes"));
}

// Each driver gets encryption in its own words.
TEST(OdbcDriverTest, EncryptionAsEachDriverNamesIt) {
    struct Case {
        Encryption encryption;
        bool trust;
        const char* freeTds;  // nullptr: refused
        const char* microsoft;
    };
    const Case cases[] = {
        {Encryption::Off, true, "Encryption=off", "Encrypt=no;TrustServerCertificate=yes"},
        {Encryption::Request, true, "Encryption=request", "Encrypt=no;TrustServerCertificate=yes"},
        {Encryption::Require, true, "Encryption=require", "Encrypt=yes;TrustServerCertificate=yes"},
        {Encryption::Require, false, nullptr, "Encrypt=yes;TrustServerCertificate=no"},
        {Encryption::Request, false, nullptr, "Encrypt=no;TrustServerCertificate=no"},
    };
    for (const Case& c : cases) {
        ConnectionSettings s = login("srv", "db", "u", "p");
        s.encryption = c.encryption;
        s.trustServerCertificate = c.trust;
        SCOPED_TRACE(c.microsoft);
        EXPECT_TRUE(odbcConnectionString(s, kMs18).endsWith(QLatin1String(c.microsoft)));
        if (c.freeTds) {
            EXPECT_TRUE(odbcConnectionString(s, kFreeTds).endsWith(QLatin1String(c.freeTds)));
        } else {
            // FreeTDS cannot check a certificate: no connection rather than an unchecked one.
            EXPECT_THROW(odbcConnectionString(s, kFreeTds), Error);
        }
    }
}

}  // namespace
}  // namespace tamrik::sql
