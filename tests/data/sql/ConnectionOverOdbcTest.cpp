// Listens on loopback ports over POSIX sockets.
#if TAMRIK_POSIX_TEST_HELPERS

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QStringList>

#include "LoopbackListener.h"
#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/OdbcDriver.h"

namespace tamrik::sql {
namespace {

using testing::refusedPort;
using testing::SilentListener;

// SQL Server through FreeTDS, against loopback ports only: the error and
// time-out paths are what can be checked without a server.
class ConnectionOverOdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installedOdbcDrivers().contains(QLatin1String(kFreeTdsDriver), Qt::CaseInsensitive)) {
            GTEST_SKIP() << "FreeTDS ODBC driver not registered (run script/bootstrap)";
        }
    }

    static ConnectionSettings tillAt(int port, int timeoutSeconds) {
        ConnectionSettings s;
        s.server = QStringLiteral("127.0.0.1,%1").arg(port);
        s.database = QStringLiteral("Kasse");
        s.userName = QStringLiteral("sa");
        s.password = QStringLiteral("hemmelig-passord");
        s.provider = Provider::prSQL;
        s.timeoutSeconds = timeoutSeconds;
        return s;
    }

    // Opens and returns the failure's message and the seconds it took.
    static std::pair<QString, double> failedOpen(const ConnectionSettings& settings) {
        Connection connection(settings);
        QElapsedTimer timer;
        timer.start();
        try {
            connection.open();
        } catch (const DatabaseError& e) {
            return {e.message(), timer.elapsed() / 1000.0};
        }
        ADD_FAILURE() << "open() did not fail";
        return {};
    }
};

TEST_F(ConnectionOverOdbcTest, RefusedPortFailsAtOnceWithTheDriversMessage) {
    const auto [message, seconds] = failedOpen(tillAt(refusedPort(), 30));
    EXPECT_TRUE(message.contains(QLatin1String("[FreeTDS]"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("hemmelig-passord")));
    EXPECT_LT(seconds, 10.0) << "waited for the time-out instead of failing on the refusal";
}

TEST_F(ConnectionOverOdbcTest, SilentServerGivesUpAtTheConfiguredTimeOut) {
    SilentListener listener;
    const auto [message, seconds] = failedOpen(tillAt(listener.port(), 2));
    EXPECT_EQ(listener.connectionsSoFar(), 1);
    EXPECT_TRUE(message.contains(QLatin1String("[FreeTDS]"))) << message.toStdString();
    // Loose window around 2 s: clearly not the 15 s default, and not never.
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 12.0);
}

TEST_F(ConnectionOverOdbcTest, HostileValuesCannotRedirectTheConnection) {
    SilentListener listener;
    const QString injected = QStringLiteral("x};SERVER=127.0.0.1;PORT=%1;Y={z").arg(listener.port());
    const QString injectedPlain = QStringLiteral("x;SERVER=127.0.0.1;PORT=%1").arg(listener.port());
    const int refused = refusedPort();
    // (The server field is covered by OdbcDriverTest: a hostile host name
    // here would go to a name lookup beyond the loopback.)
    for (QString ConnectionSettings::*field :
         {&ConnectionSettings::database, &ConnectionSettings::userName, &ConnectionSettings::password}) {
        for (const QString& value : {injected, injectedPlain}) {
            ConnectionSettings settings = tillAt(refused, 2);
            settings.*field = value;
            Connection connection(settings);
            try {
                connection.open();
                ADD_FAILURE() << "open() did not fail";
            } catch (const Error& e) {
                EXPECT_FALSE(e.message().contains(value)) << "the value itself is in the message";
            }
        }
    }
    EXPECT_EQ(listener.connectionsSoFar(), 0) << "a value added or changed a connection key";
}

}  // namespace
}  // namespace tamrik::sql

#else

#include <gtest/gtest.h>

TEST(ConnectionOverOdbcTest, NeedsPosixSockets) { GTEST_SKIP() << "the test's helpers use POSIX sockets"; }

#endif  // TAMRIK_POSIX_TEST_HELPERS
