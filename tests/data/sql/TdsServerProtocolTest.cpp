// Drives the TDS test server over POSIX sockets.
#if TAMRIK_POSIX_TEST_HELPERS

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QSqlError>
#include <memory>

#include "data/sql/Connection.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/OdbcDriver.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/RawTdsClient.h"
#include "testsupport/TdsTestServer.h"

namespace tamrik::sql {
namespace {

using tamrik::testing::RawTdsClient;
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

// Pre-login: VERSION and ENCRYPTION (2: this client cannot encrypt; 0: it
// can, and the login goes in TLS), then the terminator.
QByteArray preLogin(char extraToken = 0, int encryptionOffset = 22, char encryption = 2) {
    QByteArray p;
    p += QByteArray("\x00\x00\x10\x00\x06", 5);  // version at 16, 6 bytes
    p += char(extraToken ? extraToken : 0x01);
    p += char(0);
    p += char(encryptionOffset);
    p += QByteArray("\x00\x01", 2);
    p += char(0xFF);
    while (p.size() < 16) p += char(0xFF);
    p += QByteArray("\x0b\x00\x00\x00\x00\x00", 6);
    p += encryption;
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
        {"LOGIN7 where the TLS handshake is due", packet(0x12, preLogin(0, 22, 0)) + packet(0x10, shortLogin),
         "expected the TLS handshake in pre-login"},
    };
    for (const Case& c : cases) EXPECT_TRUE(serverCloses(server.port(), c.bytes)) << c.name;
    // Each for its own fault, not a later one.
    const QString log = server.errorOutput();
    for (const Case& c : cases) EXPECT_TRUE(log.contains(QLatin1String(c.reason))) << c.name;

    if (!TdsTestServer::available()) return;
    ConnectionSettings s = server.loginTo(QStringLiteral("kasse"));
    s.timeoutSeconds = 5;
    Connection connection(s);
    EXPECT_NO_THROW(connection.open()) << "the server stopped serving after a broken client";
}

TEST(TdsServerProtocolTest, AnUnknownStatementIsRefusedWithAnError) {
    if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    tools::createSqliteDatabase(dir.filePath(QStringLiteral("kasse.db")), tools::sqliteTillSchema());
    TdsTestServer server(dir.path());
    server.expectRefusedStatements();
    ConnectionSettings s = server.loginTo(QStringLiteral("kasse"));
    Connection connection(s);
    connection.open();
    EXPECT_EQ(server.refusedStatements(), QStringList())
        << "opening the connection sent an unknown statement";
    try {
        connection.execute(QStringLiteral("DELETE FROM BinaryObject"));
        FAIL() << "an unknown statement ran";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("does not know the statement: DELETE FROM BinaryObject")))
            << e.message().toStdString();
    }
    EXPECT_NO_THROW(connection.execute(connection.sqlText(Statement::MaxObjectId))) << "the session goes on";
    // The refusal is in the log the test fixture fails on.
    EXPECT_EQ(server.refusedStatements(), QStringList{QStringLiteral("DELETE FROM BinaryObject")});
}

class TdsServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(const QStringList& knobs = {}, const QStringList& extraSchema = {}) {
        ASSERT_TRUE(dir_.isValid());
        server_.reset();
        QFile::remove(dir_.filePath(QStringLiteral("kasse.db")));
        tools::createSqliteDatabase(dir_.filePath(QStringLiteral("kasse.db")),
                                    tools::sqliteTillSchema() + extraSchema);
        server_ = std::make_unique<TdsTestServer>(dir_.path(), knobs);
    }

    std::unique_ptr<RawTdsClient> loggedIn(std::uint32_t version = 0x74000004) {
        auto client = std::make_unique<RawTdsClient>(server_->port());
        const auto answer = client->read(client->logIn(QLatin1String(TdsTestServer::kUser),
                                                       QLatin1String(TdsTestServer::kPassword),
                                                       QStringLiteral("kasse"), version));
        EXPECT_EQ(answer.errors, QVector<int>()) << "login refused";
        return client;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TdsTestServer> server_;
};

// SQL Server agrees on the client's version from 7.3 on, and answers a
// newer client with its own newest; older ones are refused here.
TEST_F(TdsServerSessionTest, LoginAgreesOnTheProtocolVersion) {
    struct Case {
        const char* name;
        std::uint32_t asked;
        std::uint32_t agreed;  // 0: refused
    };
    const Case cases[] = {
        {"7.3A", 0x730A0003, 0x730A0003}, {"7.3B", 0x730B0003, 0x730B0003},
        {"7.4", 0x74000004, 0x74000004},  {"newer than 7.4", 0x75000000, 0x74000004},
        {"7.2", 0x72090002, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawTdsClient client(server_->port());
        const auto answer = client.read(client.logIn(QLatin1String(TdsTestServer::kUser),
                                                     QLatin1String(TdsTestServer::kPassword),
                                                     QStringLiteral("kasse"), c.asked));
        if (c.agreed == 0) {
            EXPECT_EQ(answer.errors, QVector<int>{18456});
        } else {
            EXPECT_EQ(answer.errors, QVector<int>());
            EXPECT_EQ(answer.loginAckVersion, c.agreed);
        }
    }
}

// A till on an older server: FreeTDS asking for TDS 7.3 reads and writes.
TEST_F(TdsServerSessionTest, FreeTdsSpeakingTds73IsServed) {
    if (!TdsTestServer::available()) GTEST_SKIP() << TdsTestServer::kUnavailable;
    QString connectionString =
        odbcConnectionString(server_->loginTo(QStringLiteral("kasse")), QLatin1String(kFreeTdsDriver));
    ASSERT_TRUE(connectionString.contains(QLatin1String("TDS_Version=7.4")));
    connectionString.replace(QLatin1String("TDS_Version=7.4"), QLatin1String("TDS_Version=7.3"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("tds73"));
        db.setDatabaseName(connectionString);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        query.setForwardOnly(true);  // as the product reads: no server cursor
        ASSERT_TRUE(query.exec(QStringLiteral("select max(bo_id) from binaryobject")))
            << query.lastError().text().toStdString();
        EXPECT_TRUE(query.next());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tds73"));
}

// Transaction-manager requests may name the transaction: a commit ignores
// the name, a rollback must name the outermost transaction, letter case
// and all (SQL Server's error 6401 otherwise, the transaction left open).
TEST_F(TdsServerSessionTest, NamedTransactionsAreServed) {
    auto client = loggedIn();
    const auto ask = [&](int type, const QString& name) {
        client->send(0x0E, client->transactionRequest(type, name));
        const auto message = client->receive();
        EXPECT_TRUE(message.has_value()) << "the server dropped the connection";
        return client->read(message.value_or(QByteArray()));
    };
    const QString name = QStringLiteral("Oppdatering_kasse_æøå");
    auto begun = ask(5, name);
    EXPECT_TRUE(begun.transactionBegun);
    EXPECT_EQ(begun.errors, QVector<int>());

    auto wrongName = ask(8, QStringLiteral("EnAnnen"));
    EXPECT_EQ(wrongName.errors, QVector<int>{6401});
    EXPECT_FALSE(wrongName.transactionEnded) << "a rollback by a wrong name ended the transaction";

    // Transaction names are case-sensitive, whatever the collation.
    auto otherCase = ask(8, name.toUpper());
    EXPECT_EQ(otherCase.errors, QVector<int>{6401});
    EXPECT_FALSE(otherCase.transactionEnded);

    auto rolledBack = ask(8, name);
    EXPECT_EQ(rolledBack.errors, QVector<int>());
    EXPECT_TRUE(rolledBack.transactionEnded);

    EXPECT_TRUE(ask(5, QStringLiteral("Andre")).transactionBegun);
    auto committed = ask(7, QStringLiteral("HvaSomHelst"));
    EXPECT_EQ(committed.errors, QVector<int>());
    EXPECT_TRUE(committed.transactionEnded);
}

// A batch outside any transaction: ALL_HEADERS with descriptor 0, then the text.
QByteArray batchWithoutTransaction(const QString& text) {
    QByteArray body;
    const auto u32 = [&body](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) body.append(char((v >> (8 * i)) & 0xFF));
    };
    u32(22);
    u32(18);
    body.append(char(2)).append(char(0));
    body.append(8, '\0');
    u32(1);
    body.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return body;
}

// A request marked RESETCONNECTION runs on a session as fresh as after its
// login (sp_reset_connection): an open transaction is rolled back, and the
// SET options are the login's again.
TEST_F(TdsServerSessionTest, AResetConnectionEndsTheTransactionAndTheSetOptions) {
    start({}, {QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                              "VALUES (1, 'TAMRIKPOS.INI', 1, 0, zeroblob(3000))")});
    auto client = loggedIn();
    const auto answerTo = [&](const QString& text, std::uint8_t status = 0x01) {
        client->sendPacket(0x01, status, batchWithoutTransaction(text));
        const auto message = client->receive();
        EXPECT_TRUE(message.has_value()) << "the server dropped the connection";
        return message.value_or(QByteArray());
    };
    const QString fetch = sqlText(Dialect::SqlServer, Statement::FetchSettingsFile);
    EXPECT_EQ(client->read(answerTo(QStringLiteral("SET TEXTSIZE 100"))).errors, QVector<int>());
    EXPECT_LT(answerTo(fetch).size(), 1000) << "TEXTSIZE 100 cut the value";
    EXPECT_TRUE(client->read(answerTo(QStringLiteral("BEGIN TRANSACTION"))).transactionBegun);

    const QByteArray afterReset = answerTo(fetch, 0x01 | 0x08);
    const auto read = client->read(afterReset);
    EXPECT_EQ(read.errors, QVector<int>());
    EXPECT_TRUE(read.transactionEnded) << "the open transaction survived the reset";
    EXPECT_GT(afterReset.size(), 3000) << "the reset kept TEXTSIZE 100, not the login's 4096";

    // RESETCONNECTIONSKIPTRAN keeps the transaction.
    EXPECT_TRUE(client->read(answerTo(QStringLiteral("BEGIN TRANSACTION"))).transactionBegun);
    client->sendPacket(0x01, 0x01 | 0x10, client->sqlBatch(fetch));
    const auto kept = client->read(client->receive().value_or(QByteArray()));
    EXPECT_EQ(kept.errors, QVector<int>());
    EXPECT_FALSE(kept.transactionEnded);
}

// A client's connect-time batch of SET statements (tedious sends one) is
// taken statement by statement: what it sets takes effect; an option this
// server does not honour refuses the batch.
TEST_F(TdsServerSessionTest, AConnectTimeBatchOfSetStatementsIsTaken) {
    start({}, {QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                              "VALUES (1, 'TAMRIKPOS.INI', 1, 0, zeroblob(10000))")});
    auto client = loggedIn();
    const auto answerTo = [&](const QString& text) {
        client->send(0x01, client->sqlBatch(text));
        const auto message = client->receive();
        EXPECT_TRUE(message.has_value()) << "the server dropped the connection";
        return message.value_or(QByteArray());
    };
    const auto atConnect = client->read(answerTo(QStringLiteral(
        "set textsize 2147483647\nset quoted_identifier on\nset arithabort off\nset numeric_roundabort off\n"
        "set ansi_warnings on\nset ansi_padding on\nset ansi_nulls on\nset concat_null_yields_null on\n"
        "set cursor_close_on_commit off\nset implicit_transactions off\nset language us_english\n"
        "set dateformat mdy\nset datefirst 7\nset transaction isolation level read committed")));
    EXPECT_EQ(atConnect.errors, QVector<int>());
    EXPECT_EQ(atConnect.doneStatuses.size(), 14);
    EXPECT_GT(answerTo(sqlText(Dialect::SqlServer, Statement::FetchSettingsFile)).size(), 10000)
        << "the batch's TEXTSIZE was not taken";

    server_->expectRefusedStatements();
    EXPECT_EQ(client->read(answerTo(QStringLiteral("set textsize 100\nset implicit_transactions on"))).errors,
              QVector<int>{50001});
}

// A cancel while the answer is on its way: SQL Server ends the message it
// was sending after the token in flight and acknowledges in a message of
// its own, the one a client waits for; the session goes on.
TEST_F(TdsServerSessionTest, AnAttentionInsideALargeValueCutsTheAnswerAndIsAcknowledgedApart) {
    constexpr int kObjectSize = 1 << 20;
    constexpr int kStallAt = 64 << 10;
    start({QStringLiteral("--stall"), QStringLiteral("kasse=%1").arg(kStallAt)},
          {QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_OBJECT) "
                          "VALUES (1, 'TAMRIKPOS.INI', 1, 0, zeroblob(%1))")
               .arg(kObjectSize)});
    auto client = loggedIn();
    client->send(0x01, client->sqlBatch(QStringLiteral("SET TEXTSIZE 2147483647")));
    ASSERT_TRUE(client->receive().has_value());

    client->send(0x01, client->sqlBatch(sqlText(Dialect::SqlServer, Statement::FetchSettingsFile)));
    // The answer up to where the server stands still, inside the value.
    const auto head = client->receiveAtLeast(kStallAt);
    ASSERT_TRUE(head.has_value()) << "the answer did not come as far as the stall";
    client->sendAttention();
    const auto tail = client->receive();
    ASSERT_TRUE(tail.has_value()) << "the cut answer did not end its message";
    const std::optional<QByteArray> cut = *head + *tail;
    // The row in flight goes out whole, so that the answer still parses;
    // its done token does not.
    EXPECT_GT(cut->size(), kObjectSize);
    EXPECT_NE(std::uint8_t(cut->at(cut->size() - 13)), 0xFD);
    const auto ack = client->receive();
    ASSERT_TRUE(ack.has_value()) << "no acknowledgement";
    EXPECT_EQ(ack->size(), 13) << "the acknowledgement is a message of one done token";
    EXPECT_EQ(client->read(*ack).doneStatuses, QVector<std::uint16_t>{testing::kDoneAttentionBit});

    client->send(0x01, client->sqlBatch(sqlText(Dialect::SqlServer, Statement::MaxObjectId)));
    const auto next = client->receive();
    ASSERT_TRUE(next.has_value()) << "the session ended after the cancel";
    EXPECT_FALSE(next->isEmpty());
}

// A request the client withdraws half sent (its last packet marked ignore)
// is not run, and is answered with a single done token.
TEST_F(TdsServerSessionTest, AWithdrawnRequestIsAnsweredWithOneDoneToken) {
    auto client = loggedIn();
    const QByteArray batch = client->sqlBatch(sqlText(Dialect::SqlServer, Statement::MaxObjectId));
    client->sendPacket(0x01, 0x00, batch.left(30));
    client->sendPacket(0x01, 0x03, {});
    const auto answer = client->receive();
    ASSERT_TRUE(answer.has_value()) << "a withdrawn request got no answer";
    EXPECT_EQ(answer->size(), 13);
    EXPECT_EQ(client->read(*answer).doneStatuses, QVector<std::uint16_t>{0});

    client->send(0x01, batch);
    const auto next = client->receive();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(client->read(*next).errors, QVector<int>());
}

}  // namespace
}  // namespace tamrik::sql

#else

#include <gtest/gtest.h>

TEST(TdsServerProtocolTest, NeedsPosixSockets) { GTEST_SKIP() << "the test's helpers use POSIX sockets"; }

#endif  // TAMRIK_POSIX_TEST_HELPERS
