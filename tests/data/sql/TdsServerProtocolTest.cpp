#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::sql {
namespace {

using tamrik::testing::TdsTestServer;

// One TDS packet: type, status, big-endian length, SPID, number, window.
QByteArray packet(int type, const QByteArray& payload, int status = 0x01, int length = -1) {
    const int total = length < 0 ? int(payload.size()) + 8 : length;
    QByteArray p;
    p += char(type);
    p += char(status);
    p += char(total >> 8);
    p += char(total & 0xFF);
    p += QByteArray("\0\0\x01\0", 4);
    return p + payload;
}

// Pre-login: VERSION and ENCRYPTION (off), then the terminator.
QByteArray preLogin(char extraToken = 0, int encryptionOffset = 22) {
    QByteArray p;
    p += QByteArray("\x00\x00\x10\x00\x06", 5);  // version at 16, 6 bytes
    p += char(extraToken ? extraToken : 0x01);
    p += char(0);
    p += char(encryptionOffset);
    p += QByteArray("\x00\x01", 2);
    p += char(0xFF);
    while (p.size() < 16) p += char(0xFF);
    p += QByteArray("\x0b\x00\x00\x00\x00\x00", 6);
    p += char(0x00);  // encryption off
    return p;
}

// Sends `bytes` and says whether the server closed the connection within 5 s.
bool serverCloses(int port, const QByteArray& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    while (!closed && timer.elapsed() < 5000) {
        pollfd p{fd, POLLIN, 100};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        closed = ::recv(fd, buffer, sizeof buffer, 0) <= 0;  // answers before the close are read past
    }
    ::close(fd);
    return closed;
}

// The server refuses a broken stream by closing the connection, and goes
// on serving everyone else.
TEST(TdsServerProtocolTest, MalformedInputClosesTheConnection) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tools::createSqliteDatabase(dir.filePath(QStringLiteral("kasse.db")), tools::sqliteTillSchema());
    TdsTestServer server(dir.path());

    QByteArray shortLogin = QByteArray(94, '\0');
    shortLogin[0] = char(200);  // says 200 bytes, holds 94
    QByteArray loginOutside = QByteArray(94, '\0');
    loginOutside[0] = char(94);
    loginOutside[4] = char(0x04);  // TDS 7.4 (0x74000004, little-endian)
    loginOutside[7] = char(0x74);
    loginOutside[40] = char(90);  // user name at offset 90 ...
    loginOutside[42] = char(50);  // ... 50 characters long: past the end
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;  // as the server logs it
    };
    const Case cases[] = {
        {"packet shorter than its header", packet(0x12, preLogin(), 0x01, 4), "packet length 4 outside"},
        {"packet longer than the packet size", packet(0x12, preLogin(), 0x01, 8192) + QByteArray(8184, '\0'),
         "packet length 8192 outside"},
        {"unknown packet type", packet(0x42, preLogin()), "unknown packet type 66"},
        {"unknown status bit", packet(0x12, preLogin(), 0x41), "unknown packet status bits 65"},
        {"a batch before pre-login", packet(0x01, QByteArray(22, '\0')), "expected pre-login"},
        {"unknown pre-login option", packet(0x12, preLogin(0x33)), "unknown pre-login option 51"},
        {"pre-login option outside the message", packet(0x12, preLogin(0, 200)),
         "pre-login option 1 lies outside"},
        {"LOGIN7 length that is not its size", packet(0x12, preLogin()) + packet(0x10, shortLogin),
         "LOGIN7 length does not match"},
        {"LOGIN7 field outside the message", packet(0x12, preLogin()) + packet(0x10, loginOutside),
         "LOGIN7 field UserName lies outside"},
        {"a result packet from the client", packet(0x04, preLogin()), "unknown packet type 4"},
    };
    for (const Case& c : cases) EXPECT_TRUE(serverCloses(server.port(), c.bytes)) << c.name;
    // Each for its own fault, not a later one.
    const QString log = server.errorOutput();
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QLatin1String(c.reason))) << c.name;

    if (!TdsTestServer::freeTdsInstalled()) return;
    ConnectionSettings s = server.loginTo(QStringLiteral("kasse"));
    s.timeoutSeconds = 5;
    Connection connection(s);
    EXPECT_NO_THROW(connection.open()) << "the server stopped serving after a broken client";
}

TEST(TdsServerProtocolTest, AnUnknownStatementIsRefusedWithAnError) {
    if (!TdsTestServer::freeTdsInstalled()) GTEST_SKIP() << "FreeTDS ODBC driver not registered";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tools::createSqliteDatabase(dir.filePath(QStringLiteral("kasse.db")), tools::sqliteTillSchema());
    TdsTestServer server(dir.path());
    ConnectionSettings s = server.loginTo(QStringLiteral("kasse"));
    Connection connection(s);
    connection.open();
    try {
        connection.execute(QStringLiteral("DELETE FROM BinaryObject"));
        FAIL() << "an unknown statement ran";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("does not know the statement: DELETE FROM BinaryObject")))
            << e.message().toStdString();
    }
    EXPECT_NO_THROW(connection.execute(connection.sqlText(Statement::MaxObjectId))) << "the session goes on";
}

}  // namespace
}  // namespace tamrik::sql
