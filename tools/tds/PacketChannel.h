#pragma once

#include <cstdint>
#include <optional>

#include "tds/Bytes.h"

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
// end-of-message, joined.
struct Message {
    PacketType type;
    Bytes payload;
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

    // Sends `payload` as a tabular result in packets of the agreed size.
    void send(const Bytes& payload);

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

    int socket_;
    std::uint16_t spid_;
    std::size_t packetSize_ = 4096;
    std::uint8_t nextPacketId_ = 1;
};

}  // namespace tamrik::tds
