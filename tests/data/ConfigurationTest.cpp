#include "data/Configuration.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/Error.h"

namespace tamrik {
namespace {

using sql::Authentication;
using sql::DatabaseKind;

class ConfigurationTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content) {
        const QString path = dir.filePath(Configuration::kFileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ConfigurationTest, AFileWithoutKeysGivesEmptyValuesAndWindowsAuthentication) {
    const Configuration c = Configuration::load(write("[General]\n"));
    EXPECT_TRUE(c.server.isEmpty());
    EXPECT_TRUE(c.database.isEmpty());
    EXPECT_EQ(c.driver, DatabaseKind::SqlServer);
    EXPECT_EQ(c.codePage, QStringLiteral("windows-1252"));
    const sql::ConnectionSettings s = c.centralConnectionSettings(dir.path());
    EXPECT_EQ(s.authentication, Authentication::auWindows);
    EXPECT_EQ(s.provider, sql::Provider::prAuto);
    EXPECT_EQ(s.timeoutSeconds, 15);
}

// Without the file every setting would be a default, and the first message a
// person saw would be a driver's about a server nobody named.
TEST_F(ConfigurationTest, AMissingOrEmptyFileIsAnErrorNamingTheFileAndTheFolder) {
    for (const QString& path : {dir.filePath("none.ini"), write(" \n\n")}) {
        try {
            Configuration::load(path);
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const ConfigurationMissing& e) {
            // A first start: the file, the folder, and what to put in it.
            const QString m = e.message();
            EXPECT_TRUE(m.contains(QFileInfo(path).fileName()) && m.contains(QFileInfo(path).absolutePath()))
                << m.toStdString();
            EXPECT_TRUE(m.contains("[General]\nServer=") && m.contains("\nDatabase=") &&
                        m.contains("deploy.ini"))
                << m.toStdString();
        }
    }
}

TEST(ConfigurationHelp, NamesTheExampleAndEveryFolderADeployFileMayLieIn) {
    const QString help = Configuration::missingFileHelp(
        "Finner ikke TamrikPosManager.ini i mappen /var/lib/x", {"/opt/x/", "/home/a/.config/x/", "/etc/x/"},
        "/usr/share/doc/x/examples/TamrikPosManager.ini");
    EXPECT_TRUE(help.startsWith("Finner ikke TamrikPosManager.ini i mappen /var/lib/x\n"))
        << help.toStdString();
    EXPECT_TRUE(help.contains("/usr/share/doc/x/examples/TamrikPosManager.ini"));
    EXPECT_TRUE(
        help.contains("\n    /opt/x/deploy.ini\n    /home/a/.config/x/deploy.ini\n    /etc/x/deploy.ini\n"))
        << help.toStdString();
    // How to give the certificates, and what trusting any certificate risks.
    EXPECT_TRUE(help.contains("TrustedCertificates=tls/sql-servere.pem\n")) << help.toStdString();
    EXPECT_TRUE(help.contains("TrustServerCertificate=yes tar imot hvilket som helst sertifikat"));
    // No installed example: none named.
    EXPECT_FALSE(Configuration::missingFileHelp("x", {"/opt/x/"}, {}).contains("eksempel som"));
    // A folder name cannot start a line of its own.
    EXPECT_FALSE(Configuration::missingFileHelp("x", {"/a\nFalsk linje/"}, {}).contains("\nFalsk"));
}

TEST_F(ConfigurationTest, AuthenticationFollowsTheUserName) {
    struct Case {
        const char* name;
        QByteArray content;
        Authentication authentication;
        const char* password;
    };
    const Case cases[] = {
        {"user name empty, password set", "[General]\nUserName=\nPassword=hemmelig\n",
         Authentication::auWindows, "hemmelig"},
        {"user name set, password missing", "[General]\nusername=sa\n", Authentication::auServer, ""},
        {"upper case keys", "[GENERAL]\nUSERNAME=sa\nPASSWORD=pw\n", Authentication::auServer, "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sql::ConnectionSettings s =
            Configuration::load(write(c.content)).centralConnectionSettings("/app/");
        EXPECT_EQ(s.authentication, c.authentication);
        EXPECT_EQ(s.password, QString::fromUtf8(c.password));  // set even when it plays no part
    }
}

TEST_F(ConfigurationTest, AllKeys) {
    const Configuration c = Configuration::load(
        write("[General]\nServer=sql01,1500\nDatabase=Sentral\nUserName=sa\nPassword=pw\n"
              "Driver=SQLite\nOdbcDriver=ODBC Driver 18 for SQL Server\nCodePage=1250\n"));
    EXPECT_EQ(c.server, "sql01,1500");
    EXPECT_EQ(c.database, "Sentral");
    EXPECT_EQ(c.driver, DatabaseKind::Sqlite);
    EXPECT_EQ(c.odbcDriver, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(c.codePage, "windows-1250");
    const sql::ConnectionSettings till = c.tillConnectionSettings("/app/");
    EXPECT_EQ(till.kind, DatabaseKind::Sqlite);
    EXPECT_EQ(till.timeoutSeconds, 6);
    EXPECT_EQ(till.provider, sql::Provider::prSQL);
    EXPECT_EQ(till.baseFolder, "/app/");
    EXPECT_EQ(till.odbcDriver, c.odbcDriver);
}

TEST_F(ConfigurationTest, CodePagesAndDrivers) {
    EXPECT_EQ(Configuration::codePageName("65001"), "UTF-8");
    EXPECT_EQ(Configuration::codePageName(""), "windows-1252");
    EXPECT_EQ(Configuration::codePageName("windows-1252"), "windows-1252");
    EXPECT_THROW(Configuration::codePageName("no-such-charset"), Error);
    // Only code pages whose line ends and markers are single ASCII bytes.
    for (const char* accepted : {"1250", "1251", "1252", "1257", "UTF-8", "utf8", "ISO-8859-15", "KOI8-R"})
        EXPECT_NO_THROW(Configuration::codePageName(accepted)) << accepted;
    for (const char* refused :
         {"1200", "1201", "UTF-16", "UTF-16LE", "UTF-32", "Shift_JIS", "GBK", "Big5", "IBM037", "UTF-7"}) {
        try {
            Configuration::codePageName(refused);
            ADD_FAILURE() << refused << " accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("CodePage i TamrikPosManager.ini")) << e.message().toStdString();
        }
    }
    EXPECT_THROW(Configuration::load(write("[General]\nDriver=Oracle\n")), Error);
    EXPECT_EQ(Configuration::load(write("[General]\nDriver=sqlserver\n")).driver, DatabaseKind::SqlServer);
}

TEST_F(ConfigurationTest, ParallelTakesAWholeNumberOfTillsAndSaysWhichKeyIsWrong) {
    EXPECT_EQ(Configuration::load(write("[General]\n")).parallel, 16);
    const struct {
        const char* value;
        int expected;  // 0: refused
    } cases[] = {{"", 16},  {"1", 1},   {" 4 ", 4},  {"256", 256}, {"0", 0},
                 {"-3", 0}, {"257", 0}, {"fire", 0}, {"2.5", 0}};
    for (const auto& c : cases) {
        const QString path = write(QByteArray("[General]\nParallel=") + c.value + "\n");
        if (c.expected == 0) {
            try {
                Configuration::load(path);
                ADD_FAILURE() << "accepted " << c.value;
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains("Parallel i TamrikPosManager.ini"))
                    << e.message().toStdString();
            }
        } else {
            EXPECT_EQ(Configuration::load(path).parallel, c.expected) << c.value;
        }
    }
}

}  // namespace
}  // namespace tamrik

namespace tamrik {
namespace {

TEST_F(ConfigurationTest, HistoryDaysIsANumberOfDaysOrAnError) {
    struct Case {
        QByteArray line;
        std::optional<int> days;  // empty: refused
    };
    const Case cases[] = {
        {"", 90},
        {"HistoryDays=", 90},
        {"HistoryDays= 30 ", 30},
        {"HistoryDays=0", 0},
        {"HistoryDays=-1", std::nullopt},
        {"HistoryDays=ninety", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString path = write("[General]\n" + c.line + "\n");
        if (c.days) {
            EXPECT_EQ(Configuration::load(path).historyDays, *c.days) << c.line.constData();
        } else {
            EXPECT_THROW(Configuration::load(path), Error) << c.line.constData();
        }
    }
}

// The keys reach the central connection and every till's alike; a value
// the program does not know is an error naming the key, never a quiet
// fall-back to something weaker. The default encrypts everything and
// checks the certificate.
TEST_F(ConfigurationTest, EncryptAndTrustServerCertificateReachEveryConnection) {
    struct Case {
        QByteArray lines;
        std::optional<sql::Encryption> encryption;  // empty: refused
        bool trust;
        const char* namedKey;  // in the refusal
        int warnings;
    };
    const Case cases[] = {
        {"", sql::Encryption::Require, false, "", 0},
        {"Encrypt=off", sql::Encryption::Off, false, "", 1},
        {"Encrypt=off\nTrustServerCertificate=yes", sql::Encryption::Off, true, "", 1},
        {"encrypt = Require \nTrustServerCertificate=NO", sql::Encryption::Require, false, "", 0},
        {"Encrypt=require\nTrustServerCertificate=yes", sql::Encryption::Require, true, "", 1},
        {"Encrypt=request\nTrustServerCertificate=yes", sql::Encryption::Request, true, "", 2},
        {"Encrypt=yes", std::nullopt, true, "Encrypt", 0},
        {"TrustServerCertificate=false", std::nullopt, true, "TrustServerCertificate", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.constData());
        const QString path = write("[General]\nServer=sql01\n" + c.lines + "\n");
        if (!c.encryption) {
            try {
                Configuration::load(path);
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.namedKey))) << e.message().toStdString();
            }
            continue;
        }
        const Configuration configuration = Configuration::load(path);
        for (const sql::ConnectionSettings& s : {configuration.centralConnectionSettings(dir.path()),
                                                 configuration.tillConnectionSettings(dir.path())}) {
            EXPECT_EQ(s.encryption, *c.encryption);
            EXPECT_EQ(s.trustServerCertificate, c.trust);
        }
        const QStringList warnings = configuration.connectionWarnings();
        EXPECT_EQ(warnings.size(), c.warnings);
        for (const QString& warning : warnings)
            EXPECT_TRUE(warning.contains(QStringLiteral("den sentrale databasen (sql01) og kassene")))
                << warning.toStdString();
    }
    // Over SQLite nothing crosses a network.
    EXPECT_TRUE(
        Configuration::load(write("[General]\nDriver=SQLite\nEncrypt=off\n")).connectionWarnings().isEmpty());
}

// TrustedCertificates names a PEM file relative to the application folder;
// one that is missing or holds no certificate stops the start, naming the
// key and the file.
TEST_F(ConfigurationTest, TrustedCertificatesIsAPemFileOfTheApplicationFolder) {
    QDir(dir.path()).mkpath(QStringLiteral("tls"));
    QFile notPem(dir.filePath(QStringLiteral("tls/tom.pem")));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("ikke et sertifikat\n");
    notPem.close();
    for (const char* value : {"tls/mangler.pem", "tls/tom.pem"}) {
        SCOPED_TRACE(value);
        try {
            Configuration::load(write(QByteArray("[General]\nTrustedCertificates=") + value + "\n"));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("TrustedCertificates i TamrikPosManager.ini")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(dir.filePath(QLatin1String(value)))))
                << e.message().toStdString();
        }
    }
    EXPECT_TRUE(Configuration::load(write("[General]\n")).trustedCertificates.isEmpty());
}

}  // namespace
}  // namespace tamrik
