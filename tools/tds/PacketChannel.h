#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <vector>

#include "tds/Bytes.h"
#include "tds/Tls.h"

namespace tamrik::tds {

// Packet types a client may send, and the one a server answers with.
enum class PacketType : std::uint8_t {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    PreLogin = 0x12,
};

// One client message: the payloads of its packets up to the one marked
// end-of-message, joined. A message the client withdrew (its last packet
// marked ignore) arrives withdrawn, without payload: SQL Server answers it
// with a single done token.
struct Message {
    PacketType type;
    Bytes payload;
    bool withdrawn = false;
    // The client asked for the session to be reset before this request
    // (RESETCONNECTION), keeping its transaction when `keepTransaction`
    // (RESETCONNECTIONSKIPTRAN).
    bool resetConnection = false;
    bool keepTransaction = false;
};

// The packet layer of one connection: an 8-byte header (type, status,
// big-endian length, SPID, packet number, window) before every piece of a
// message. Reading is strict: a length outside the header and the agreed
// packet size, an unknown type or status bit, or a message whose packets
// change type is a ProtocolError.
class PacketChannel {
public:
    // Takes the connected socket; closes it in the destructor.
    PacketChannel(int socket, std::uint16_t spid);
    ~PacketChannel();
    PacketChannel(const PacketChannel&) = delete;
    PacketChannel& operator=(const PacketChannel&) = delete;

    // The next whole message; nothing when the client closed the connection
    // between two messages (closing inside one is a ProtocolError).
    std::optional<Message> receive();
    // Whether bytes of a next message arrive within `milliseconds`.
    bool waitForInput(int milliseconds) const;

    // Sends `payload` as one message (a tabular result unless said
    // otherwise) in packets of the agreed size.
    void send(const Bytes& payload, PacketType type = PacketType::TabularResult);

    // From now on every byte either way goes through `tls` (not owned; it
    // must outlive its use); nullptr goes back to the bare connection.
    void encryptWith(TlsSession* tls) { tls_ = tls; }

    enum class Sent { Whole, CutShort };
    // Sends `payload` as send() does, watching between packets for the
    // client's attention. On one it ends the message early, as SQL Server
    // does: at the first of `tokenEnds` not yet sent (a token is never cut,
    // so what the client reads still parses), marked end-of-message, the
    // rest dropped; the caller then acknowledges in a message of its own.
    // Any other message meanwhile is a ProtocolError.
    Sent sendUnlessCancelled(const Bytes& payload, const std::vector<std::size_t>& tokenEnds);

    // A network that stalls inside a large value: once a message, either
    // way, has carried `bytes` bytes, it moves no further. An answer then
    // waits for the client's attention (or the end of the connection); a
    // request is not read on until the client hangs up, or for a minute.
    void stallAfter(std::optional<std::size_t> bytes) { stallAfter_ = bytes; }

    // The size agreed at login (header included).
    void setPacketSize(std::size_t size) { packetSize_ = size; }
    std::size_t packetSize() const noexcept { return packetSize_; }

    // Ends the connection for both sides now (another thread may be blocked
    // in receive()).
    void shutdown() noexcept;

    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kMaxPacketSize = 32767;
    static constexpr std::size_t kMaxMessageSize = std::size_t(256) << 20;

private:
    // False on an orderly close before the first byte.
    bool readFully(std::uint8_t* into, std::size_t size, bool mayClose);
    // recv() of the bare connection, or of the plain text inside TLS.
    ssize_t receiveSome(std::uint8_t* into, std::size_t size);
    void sendAll(const std::uint8_t* data, std::size_t size);
    void writePacket(PacketType type, bool last, const std::uint8_t* data, std::size_t size);
    // Waits until the client hangs up, at most `milliseconds`.
    void waitForHangUp(int milliseconds) const;

    int socket_;
    std::uint16_t spid_;
    std::size_t packetSize_ = 4096;
    std::uint8_t nextPacketId_ = 1;
    std::optional<std::size_t> stallAfter_;
    TlsSession* tls_ = nullptr;
};

}  // namespace tamrik::tds
