#include "tds/PacketChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tamrik::tds {

namespace {

constexpr std::uint8_t kEndOfMessage = 0x01;
constexpr std::uint8_t kIgnore = 0x02;
constexpr std::uint8_t kResetConnection = 0x08;
constexpr std::uint8_t kResetConnectionSkipTransaction = 0x10;
constexpr std::uint8_t kKnownStatusBits =
    kEndOfMessage | kIgnore | kResetConnection | kResetConnectionSkipTransaction;

bool isClientType(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
        case PacketType::SqlBatch:
        case PacketType::Rpc:
        case PacketType::Attention:
        case PacketType::TransactionManager:
        case PacketType::Login7:
        case PacketType::PreLogin:
            return true;
        case PacketType::TabularResult:
            break;
    }
    return false;
}

}  // namespace

PacketChannel::PacketChannel(int socket, std::uint16_t spid) : socket_(socket), spid_(spid) {}

PacketChannel::~PacketChannel() { ::close(socket_); }

void PacketChannel::shutdown() noexcept { ::shutdown(socket_, SHUT_RDWR); }

bool PacketChannel::readFully(std::uint8_t* into, std::size_t size, bool mayClose) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = receiveSome(into + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (done == 0 && mayClose) return false;
        throw ProtocolError(n == 0 ? "connection closed inside a packet"
                                   : std::string("read failed: ") + std::strerror(errno));
    }
    return true;
}

void PacketChannel::waitForHangUp(int milliseconds) const {
    pollfd p{socket_, POLLRDHUP, 0};
    while (::poll(&p, 1, milliseconds) < 0 && errno == EINTR) {
    }
}

bool PacketChannel::waitForInput(int milliseconds) const {
    if (tls_ && tls_->hasBufferedInput()) return true;
    pollfd p{socket_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

std::optional<Message> PacketChannel::receive() {
    Message message{};
    bool first = true;
    for (;;) {
        std::uint8_t header[kHeaderSize];
        if (!readFully(header, kHeaderSize, first)) return std::nullopt;
        const std::uint8_t type = header[0];
        const std::uint8_t status = header[1];
        const std::size_t length = (std::size_t(header[2]) << 8) | header[3];
        if (!isClientType(type)) throw ProtocolError("unknown packet type " + std::to_string(type));
        if (status & ~kKnownStatusBits)
            throw ProtocolError("unknown packet status bits " + std::to_string(status));
        if (length < kHeaderSize || length > packetSize_) {
            throw ProtocolError("packet length " + std::to_string(length) + " outside 8.." +
                                std::to_string(packetSize_));
        }
        if (first) {
            message.type = static_cast<PacketType>(type);
            message.resetConnection = (status & (kResetConnection | kResetConnectionSkipTransaction)) != 0;
            message.keepTransaction = (status & kResetConnectionSkipTransaction) != 0;
        } else if (static_cast<PacketType>(type) != message.type) {
            throw ProtocolError("packet type changes inside a message");
        }
        const std::size_t body = length - kHeaderSize;
        if (message.payload.size() + body > kMaxMessageSize) throw ProtocolError("message too large");
        const std::size_t at = message.payload.size();
        message.payload.resize(at + body);
        readFully(message.payload.data() + at, body, false);
        first = false;
        if (stallAfter_ && at < *stallAfter_ && message.payload.size() >= *stallAfter_) waitForHangUp(60000);
        if (status & kEndOfMessage) {
            if (status & kIgnore) {  // the client withdrew the message
                message.payload.clear();
                message.withdrawn = true;
                return message;
            }
            if (message.type == PacketType::Attention && !message.payload.empty()) {
                throw ProtocolError("attention packet with a body");
            }
            return message;
        }
        if (message.type == PacketType::Attention) throw ProtocolError("attention spread over packets");
    }
}

ssize_t PacketChannel::receiveSome(std::uint8_t* into, std::size_t size) {
    if (!tls_) return ::recv(socket_, into, size, 0);
    for (;;) {
        if (const std::size_t n = tls_->read(into, size)) return static_cast<ssize_t>(n);
        std::uint8_t encrypted[16384];
        const ssize_t got = ::recv(socket_, encrypted, sizeof encrypted, 0);
        if (got <= 0) return got;
        tls_->feed(encrypted, static_cast<std::size_t>(got));
    }
}

void PacketChannel::sendAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(socket_, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ProtocolError(std::string("write failed: ") + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void PacketChannel::writePacket(PacketType type, bool last, const std::uint8_t* data, std::size_t size) {
    const std::size_t length = size + kHeaderSize;
    Bytes packet = {
        static_cast<std::uint8_t>(type),
        static_cast<std::uint8_t>(last ? kEndOfMessage : 0),
        static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length),
        static_cast<std::uint8_t>(spid_ >> 8),
        static_cast<std::uint8_t>(spid_),
        nextPacketId_++,
        0,
    };
    packet.insert(packet.end(), data, data + size);
    if (tls_) {
        tls_->write(packet.data(), packet.size());
        const Bytes encrypted = tls_->takeOutput();
        sendAll(encrypted.data(), encrypted.size());
    } else {
        sendAll(packet.data(), packet.size());
    }
}

void PacketChannel::send(const Bytes& payload, PacketType type) {
    const std::size_t room = packetSize_ - kHeaderSize;
    std::size_t offset = 0;
    do {
        const std::size_t chunk = std::min(room, payload.size() - offset);
        writePacket(type, offset + chunk == payload.size(), payload.data() + offset, chunk);
        offset += chunk;
    } while (offset < payload.size());
}

PacketChannel::Sent PacketChannel::sendUnlessCancelled(const Bytes& payload,
                                                       const std::vector<std::size_t>& tokenEnds) {
    const std::size_t room = packetSize_ - kHeaderSize;
    std::size_t offset = 0;
    std::size_t end = payload.size();  // where the message ends
    bool cut = false;
    do {
        const bool stalled = stallAfter_ && offset >= *stallAfter_ && !cut;
        if (!cut && waitForInput(stalled ? -1 : 0)) {
            const auto message = receive();
            if (!message) throw ProtocolError("connection closed while an answer was sent");
            if (message->type != PacketType::Attention)
                throw ProtocolError("a new request before the answer to the last");
            cut = true;
            const auto next = std::lower_bound(tokenEnds.begin(), tokenEnds.end(), offset);
            if (next != tokenEnds.end()) end = *next;
        }
        const std::size_t chunk = std::min(room, end - offset);
        writePacket(PacketType::TabularResult, offset + chunk == end, payload.data() + offset, chunk);
        offset += chunk;
    } while (offset < end);
    return cut ? Sent::CutShort : Sent::Whole;
}

}  // namespace tamrik::tds
