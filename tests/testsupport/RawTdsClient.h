#pragma once

// POSIX sockets: built where TAMRIK_POSIX_TEST_HELPERS holds (the tests' CMakeLists.txt).
#if TAMRIK_POSIX_TEST_HELPERS

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

namespace tamrik::testing {

// A TDS client written byte by byte for what the ODBC drivers never send:
// a chosen protocol version, named transactions, an attention at a chosen
// moment. Loopback only; every read has a time-out, so a server that stays
// silent fails the test instead of hanging it.
class RawTdsClient {
public:
    explicit RawTdsClient(int port);
    ~RawTdsClient();
    RawTdsClient(const RawTdsClient&) = delete;
    RawTdsClient& operator=(const RawTdsClient&) = delete;

    // Pre-login with the given encryption byte (0 off, 2 not supported),
    // then LOGIN7 asking for `tdsVersion`; the server's answer to the login.
    QByteArray logIn(const QString& user, const QString& password, const QString& database,
                     std::uint32_t tdsVersion = 0x74000004);

    // One message in packets of at most `packetSize` bytes.
    void send(std::uint8_t type, const QByteArray& payload, int packetSize = 4096);
    // One packet with the given status bits (0x01 end of message, 0x02 ignore).
    void sendPacket(std::uint8_t type, std::uint8_t status, const QByteArray& body);
    // Sends the attention signal (a packet without a body).
    void sendAttention() { send(0x06, {}); }
    // The next whole message, or nothing when none came within `milliseconds`
    // or the server closed the connection.
    std::optional<QByteArray> receive(int milliseconds = 10000);
    // The first packets of a message under way, until at least `bytes` of it
    // have come (its end not among them); nothing when they did not come
    // within `milliseconds`. receive() then reads the rest.
    std::optional<QByteArray> receiveAtLeast(int bytes, int milliseconds = 10000);
    // Whether the server closed the connection within `milliseconds`.
    bool closedWithin(int milliseconds);

    // The transaction descriptor the server last announced (0: none).
    std::uint64_t transactionDescriptor() const { return descriptor_; }

    // Request bodies: ALL_HEADERS with our transaction descriptor first.
    QByteArray sqlBatch(const QString& text) const;
    // A transaction-manager request: 5 begin, 7 commit, 8 rollback.
    QByteArray transactionRequest(int type, const QString& name) const;

    // Reads the tokens of an answer we need: errors, done statuses, the
    // TDS version of a login acknowledgement and transaction changes.
    struct Answer {
        QVector<int> errors;
        QVector<std::uint16_t> doneStatuses;
        std::uint32_t loginAckVersion = 0;
        bool transactionBegun = false;
        bool transactionEnded = false;
    };
    Answer read(const QByteArray& message);

private:
    bool readFully(char* into, int size, int milliseconds);
    // One packet's body appended to `message`; false when none came in time.
    bool receivePacket(QByteArray& message, bool& last, int milliseconds);

    int fd_ = -1;
    std::uint8_t packetId_ = 1;
    std::uint64_t descriptor_ = 0;
};

// The done token's attention bit.
inline constexpr std::uint16_t kDoneAttentionBit = 0x20;

}  // namespace tamrik::testing

#endif  // TAMRIK_POSIX_TEST_HELPERS
