// The browser stand-in answers over POSIX sockets.
#if TAMRIK_POSIX_TEST_HELPERS

#include "data/sql/SqlBrowser.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "SqlBrowserResponder.h"
#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"
#include "data/sql/Query.h"
#include "fleet/SqliteDatabase.h"
#include "support/Error.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::sql {
namespace {

using tamrik::testing::TdsTestServer;
using testing::SqlBrowserResponder;

// A port of 0 means none was found. The cases cover a match in another letter case with tcp after
// an np entry, another instance, no tcp entry, a port above 65535, text that is not a number, and
// an empty answer.
TEST(SqlBrowserTest, ReadsTheTcpPortOfTheAskedInstanceOnly) {
    struct Case {
        const char* answer;
        const char* instance;
        int port;
    };
    const Case cases[] = {
        {"ServerName;KASSE01;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;49170;;",
         "SQLEXPRESS", 49170},
        {"ServerName;KASSE01;InstanceName;sqlexpress;IsClustered;No;Version;16.0;np;\\\\KASSE01\\pipe\\sql;"
         "tcp;1500;;",
         "SQLEXPRESS", 1500},
        {"ServerName;KASSE01;InstanceName;ANNEN;IsClustered;No;Version;16.0;tcp;49170;;", "SQLEXPRESS", 0},
        {"ServerName;KASSE01;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0;np;\\\\KASSE01\\pipe\\sql;;",
         "SQLEXPRESS", 0},
        {"ServerName;KASSE01;InstanceName;SQLEXPRESS;tcp;99999;;", "SQLEXPRESS", 0},
        {"ServerName;KASSE01;InstanceName;SQLEXPRESS;tcp;abc;;", "SQLEXPRESS", 0},
        {"", "SQLEXPRESS", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcpPortFromBrowserAnswer(QByteArray(c.answer), QLatin1String(c.instance)), c.port)
            << c.answer;
    }
}

// A named instance without a port, reached through a loopback browser.
class NamedInstanceTest : public ::testing::Test {
protected:
    // The server serves the folder holding kasse.db, built with the till schema.
    void SetUp() override {
        if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
        ASSERT_TRUE(dir.isValid());
        tools::createSqliteDatabase(dir.filePath(QStringLiteral("kasse.db")), tools::sqliteTillSchema());
        server = std::make_unique<TdsTestServer>(dir.path());
    }

    // The server is given as host\name with no port, so the port can only come from the browser at
    // browserPort. The 2-second timeout sets the timing bounds checked below.
    ConnectionSettings instance(const QString& name, int browserPort) const {
        ConnectionSettings s = server->loginTo(QStringLiteral("kasse"));
        s.server = QStringLiteral("127.0.0.1\\") + name;
        s.odbcDriver = QLatin1String(kFreeTdsDriver);
        s.timeoutSeconds = 2;
        s.sqlBrowserPort = browserPort;
        return s;
    }

    // The answer carries the test server's real port, framed by svrResp.
    QByteArray answerFor(const char* instanceName) const {
        return SqlBrowserResponder::svrResp(QByteArray("ServerName;KASSE01;InstanceName;") + instanceName +
                                            ";IsClustered;No;Version;16.0.1000.6;tcp;" +
                                            QByteArray::number(server->port()) + ";;");
    }

    QTemporaryDir dir;
    std::unique_ptr<TdsTestServer> server;
};

TEST_F(NamedInstanceTest, ThePortComesFromTheBrowser) {
    // The browser knows TAMRIK and the connection asks for tamrik, so the name is matched without
    // letter case.
    SqlBrowserResponder browser("TAMRIK", answerFor("TAMRIK"));
    Connection connection(instance(QStringLiteral("tamrik"), browser.port()));
    connection.open();
    Query query(connection, connection.sqlText(Statement::MaxObjectId));
    query.open();
    EXPECT_TRUE(query.isNull(0));
    ASSERT_EQ(browser.requests().size(), 1);
    // 8 bytes: 0x04, the name as the connection gave it, and a closing zero.
    EXPECT_EQ(browser.requests().front(), QByteArray("\x04tamrik\0", 8)) << "one request, for that instance";
}

TEST_F(NamedInstanceTest, NoPortFromTheBrowserIsAClearErrorWithinTheTimeOut) {
    struct Case {
        const char* name;
        const char* asked;
        bool browserRuns;
        bool waitsForTimeOut;
    };
    const Case cases[] = {
        {"unknown instance: the browser is silent", "UKJENT", true, true},
        {"an answer about another instance", "TAMRIK", true, false},
        {"no browser on the host", "TAMRIK", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case's browser answers for TAMRIK with another name inside.
        SqlBrowserResponder browser("TAMRIK", answerFor(c.waitsForTimeOut ? "TAMRIK" : "ANNEN"));
        // A responder made and destroyed at once gives a loopback port where nothing listens any
        // more.
        const int port = c.browserRuns ? browser.port() : [] {
            SqlBrowserResponder gone("X", "");
            return gone.port();
        }();
        Connection connection(instance(QLatin1String(c.asked), port));
        QElapsedTimer timer;
        timer.start();
        try {
            connection.open();
            ADD_FAILURE() << "connected without the instance's port";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.asked))) << e.message().toStdString();
        }
        // Silent cases must wait out the 2-second timeout, with 200 ms of slack. An answer about
        // another instance fails at once, and every case ends within 6 s.
        if (c.waitsForTimeOut) {
            EXPECT_GE(timer.elapsed(), 1800);
        }
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_FALSE(connection.isOpen());
    }
}

}  // namespace
}  // namespace tamrik::sql

#else

#include <gtest/gtest.h>

// Built without POSIX test helpers, the suite still shows up as skipped.
TEST(SqlBrowserTest, NeedsPosixSockets) { GTEST_SKIP() << "the test's helpers use POSIX sockets"; }

#endif  // TAMRIK_POSIX_TEST_HELPERS
