// POSIX sockets: built where TAMRIK_POSIX_TEST_HELPERS holds (the tests' CMakeLists.txt).
#if TAMRIK_POSIX_TEST_HELPERS

#include "RawTdsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include "support/Error.h"

namespace tamrik::testing {

namespace {

void u16le(QByteArray& b, int v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}

void u32le(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

QByteArray utf16le(const QString& text) {
    QByteArray b;
    for (QChar c : text) u16le(b, c.unicode());
    return b;
}

std::uint16_t readU16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

}  // namespace

RawTdsClient::RawTdsClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw Error(QStringLiteral("cannot connect to 127.0.0.1:%1").arg(port));
    }
}

RawTdsClient::~RawTdsClient() { ::close(fd_); }

void RawTdsClient::sendPacket(std::uint8_t type, std::uint8_t status, const QByteArray& body) {
    const int length = int(body.size()) + 8;
    QByteArray packet;
    packet += char(type);
    packet += char(status);
    packet += char(length >> 8);
    packet += char(length & 0xFF);
    packet += QByteArray("\0\0", 2);
    packet += char(packetId_++);
    packet += char(0);
    packet += body;
    ::send(fd_, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
}

void RawTdsClient::send(std::uint8_t type, const QByteArray& payload, int packetSize) {
    const int room = packetSize - 8;
    qsizetype offset = 0;
    do {
        const int chunk = int(std::min<qsizetype>(room, payload.size() - offset));
        const bool last = offset + chunk == payload.size();
        sendPacket(type, last ? 0x01 : 0x00, payload.mid(offset, chunk));
        offset += chunk;
    } while (offset < payload.size());
}

bool RawTdsClient::readFully(char* into, int size, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    int done = 0;
    while (done < size) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0) return false;
        const ssize_t n = ::recv(fd_, into + done, size_t(size - done), 0);
        if (n <= 0) return false;
        done += int(n);
    }
    return true;
}

bool RawTdsClient::receivePacket(QByteArray& message, bool& last, int milliseconds) {
    char header[8];
    if (!readFully(header, 8, milliseconds)) return false;
    const int length = (std::uint8_t(header[2]) << 8) | std::uint8_t(header[3]);
    QByteArray body(length - 8, '\0');
    if (!readFully(body.data(), int(body.size()), milliseconds)) return false;
    message += body;
    last = header[1] & 0x01;
    return true;
}

std::optional<QByteArray> RawTdsClient::receive(int milliseconds) {
    QByteArray message;
    for (bool last = false; !last;)
        if (!receivePacket(message, last, milliseconds)) return std::nullopt;
    return message;
}

std::optional<QByteArray> RawTdsClient::receiveAtLeast(int bytes, int milliseconds) {
    QByteArray message;
    bool last = false;
    while (message.size() < bytes)
        if (!receivePacket(message, last, milliseconds) || last) return std::nullopt;
    return message;
}

bool RawTdsClient::closedWithin(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0) continue;
        char buffer[4096];
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

QByteArray RawTdsClient::logIn(const QString& user, const QString& password, const QString& database,
                               std::uint32_t tdsVersion) {
    QByteArray preLogin;
    preLogin += QByteArray("\x00\x00\x0b\x00\x06", 5);  // version at 11, 6 bytes
    preLogin += QByteArray("\x01\x00\x11\x00\x01", 5);  // encryption at 17, 1 byte
    preLogin += char(0xFF);
    preLogin += QByteArray("\x0b\x00\x00\x00\x00\x00", 6);
    preLogin += char(2);  // encryption not supported
    send(0x12, preLogin);
    if (!receive()) throw Error(QStringLiteral("no answer to pre-login"));

    const QString host = QStringLiteral("raw-client");
    const QString app = QStringLiteral("RawTdsClient");
    QByteArray scrambled;
    for (char byte : utf16le(password)) {
        const auto b = std::uint8_t(byte);
        scrambled += char(std::uint8_t((b << 4) | (b >> 4)) ^ 0xA5);
    }
    const QList<QByteArray> fields = {utf16le(host),    utf16le(user), scrambled, utf16le(app), {}, {}, {},
                                      utf16le(database)};
    QByteArray fixed;
    u32le(fixed, 0);  // length, patched below
    u32le(fixed, tdsVersion);
    u32le(fixed, 4096);
    u32le(fixed, 7);
    u32le(fixed, std::uint32_t(::getpid()));
    u32le(fixed, 0);
    fixed += char(0xE0);
    fixed += char(0x03);
    fixed += char(0);
    fixed += char(0);
    u32le(fixed, 0);
    u32le(fixed, 0x0409);
    QByteArray data;
    int offset = 94;
    const auto field = [&](const QByteArray& bytes) {
        u16le(fixed, offset);
        u16le(fixed, int(bytes.size() / 2));
        data += bytes;
        offset += int(bytes.size());
    };
    field(fields[0]);  // host
    field(fields[1]);  // user
    field(fields[2]);  // password
    field(fields[3]);  // application
    field(fields[4]);  // server
    u32le(fixed, 0);   // extension
    field(fields[5]);  // client interface
    field(fields[6]);  // language
    field(fields[7]);  // database
    fixed += QByteArray(6, '\0');
    u16le(fixed, offset);  // SSPI: none
    u16le(fixed, 0);
    field({});  // attach file
    field({});  // change password
    u32le(fixed, 0);
    QByteArray login = fixed + data;
    const std::uint32_t total = std::uint32_t(login.size());
    for (int i = 0; i < 4; ++i) login[i] = char((total >> (8 * i)) & 0xFF);
    send(0x10, login);
    const auto answer = receive();
    if (!answer) throw Error(QStringLiteral("no answer to LOGIN7"));
    return *answer;
}

QByteArray RawTdsClient::sqlBatch(const QString& text) const {
    QByteArray b;
    u32le(b, 22);
    u32le(b, 18);
    u16le(b, 2);
    for (int i = 0; i < 8; ++i) b += char((descriptor_ >> (8 * i)) & 0xFF);
    u32le(b, 1);
    return b + utf16le(text);
}

QByteArray RawTdsClient::transactionRequest(int type, const QString& name) const {
    QByteArray b = sqlBatch({});
    u16le(b, type);
    const QByteArray nameBytes = utf16le(name);
    if (type == 5) b += char(0);  // isolation level unchanged
    b += char(nameBytes.size());  // the name's length counts bytes
    b += nameBytes;
    if (type != 5) b += char(0);  // no next transaction
    return b;
}

RawTdsClient::Answer RawTdsClient::read(const QByteArray& message) {
    Answer answer;
    qsizetype at = 0;
    while (at < message.size()) {
        const auto token = std::uint8_t(message[at++]);
        switch (token) {
            case 0xAA:  // error
            case 0xAB:  // info
            case 0xAD:  // login acknowledgement
            case 0xE3: {
                const int length = readU16(message, at);
                const QByteArray body = message.mid(at + 2, length);
                at += 2 + length;
                if (token == 0xAA) answer.errors << int(readU16(body, 0) | (readU16(body, 2) << 16));
                if (token == 0xAD) {
                    answer.loginAckVersion = (std::uint32_t(std::uint8_t(body[1])) << 24) |
                                             (std::uint32_t(std::uint8_t(body[2])) << 16) |
                                             (std::uint32_t(std::uint8_t(body[3])) << 8) |
                                             std::uint8_t(body[4]);
                }
                if (token == 0xE3 && body[0] == 8) {
                    answer.transactionBegun = true;
                    descriptor_ = 0;
                    for (int i = 0; i < 8; ++i)
                        descriptor_ |= std::uint64_t(std::uint8_t(body[2 + i])) << (8 * i);
                }
                if (token == 0xE3 && (body[0] == 9 || body[0] == 10)) {
                    answer.transactionEnded = true;
                    descriptor_ = 0;
                }
                break;
            }
            case 0xFD:
            case 0xFE:
            case 0xFF:
                answer.doneStatuses << readU16(message, at);
                at += 12;
                break;
            case 0x79:
                at += 4;
                break;
            default:
                return answer;  // a token we do not read: the rest is left
        }
    }
    return answer;
}

}  // namespace tamrik::testing

#endif  // TAMRIK_POSIX_TEST_HELPERS
