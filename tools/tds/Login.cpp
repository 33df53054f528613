#include "tds/Login.h"

namespace tamrik::tds {

namespace {

constexpr std::uint8_t kTerminator = 0xFF;
constexpr std::size_t kLoginFixedSize = 94;

// Option tokens of pre-login.
enum : std::uint8_t {
    kVersion = 0,
    kEncryption = 1,
    kInstance = 2,
    kThreadId = 3,
    kMars = 4,
    kTraceId = 5,
    kFedAuthRequired = 6,
    kNonce = 7
};

// LOGIN7 hides the password: every byte's nibbles swapped, then xor 0xA5.
std::uint8_t unscramble(std::uint8_t b) {
    b ^= 0xA5;
    return static_cast<std::uint8_t>((b << 4) | (b >> 4));
}

}  // namespace

PreLoginRequest parsePreLogin(const Bytes& payload) {
    PreLoginRequest request;
    ByteReader options(payload);
    bool sawVersion = false;
    for (;;) {
        const std::uint8_t token = options.u8();
        if (token == kTerminator) break;
        const std::size_t offset = options.u16be();
        const std::size_t length = options.u16be();
        if (offset > payload.size() || length > payload.size() - offset) {
            throw ProtocolError("pre-login option " + std::to_string(token) + " lies outside the message");
        }
        ByteReader value(payload.data() + offset, length);
        switch (token) {
            case kVersion:
                if (length != 6) throw ProtocolError("pre-login version is not 6 bytes");
                sawVersion = true;
                break;
            case kEncryption:
                if (length != 1) throw ProtocolError("pre-login encryption is not 1 byte");
                {
                    const std::uint8_t encryption = value.u8();
                    if (encryption > 3) throw ProtocolError("unknown pre-login encryption value");
                    request.encryption = static_cast<Encryption>(encryption);
                }
                break;
            case kInstance:
            case kThreadId:
            case kMars:
            case kTraceId:
            case kFedAuthRequired:
            case kNonce:
                break;
            default:
                throw ProtocolError("unknown pre-login option " + std::to_string(token));
        }
    }
    if (!sawVersion) throw ProtocolError("pre-login without version");
    return request;
}

Encryption agreedEncryption(Encryption client, bool serverHasTls) {
    if (!serverHasTls || client == Encryption::NotSupported) return Encryption::NotSupported;
    return client == Encryption::Off ? Encryption::Off : Encryption::On;
}

Bytes preLoginResponse(Encryption encryption) {
    // Three options of 5 header bytes each plus the terminator come first.
    ByteWriter w;
    const std::uint16_t dataStart = 3 * 5 + 1;
    w.u8(kVersion);
    w.u16be(dataStart);
    w.u16be(6);
    w.u8(kEncryption);
    w.u16be(dataStart + 6);
    w.u16be(1);
    w.u8(kMars);
    w.u16be(dataStart + 7);
    w.u16be(1);
    w.u8(kTerminator);
    w.u8(16);  // 16.0.1000, sub-build 0
    w.u8(0);
    w.u16be(1000);
    w.u16be(0);
    w.u8(static_cast<std::uint8_t>(encryption));
    w.u8(0);  // no MARS
    return std::move(w.bytes());
}

LoginRequest parseLogin7(const Bytes& payload) {
    ByteReader r(payload);
    const std::uint32_t length = r.u32le();
    if (length != payload.size()) throw ProtocolError("LOGIN7 length does not match its message");
    if (payload.size() < kLoginFixedSize) throw ProtocolError("LOGIN7 shorter than its fixed part");
    LoginRequest login;
    login.tdsVersion = r.u32le();
    login.packetSize = r.u32le();
    r.skip(4 + 4 + 4);  // client program version, process id, connection id
    r.u8();             // option flags 1
    const std::uint8_t flags2 = r.u8();
    login.integratedSecurity = (flags2 & 0x80) != 0;
    r.u8();         // type flags
    r.u8();         // option flags 3
    r.skip(4 + 4);  // time zone, LCID

    // Offset and character count of a text field, checked against the message.
    const auto field = [&payload](ByteReader& at, const char* name) {
        const std::size_t offset = at.u16le();
        const std::size_t characters = at.u16le();
        if (characters == 0) return std::u16string();
        if (offset < kLoginFixedSize || offset > payload.size() || characters * 2 > payload.size() - offset) {
            throw ProtocolError(std::string("LOGIN7 field ") + name + " lies outside the message");
        }
        ByteReader text(payload.data() + offset, characters * 2);
        return text.ucs2(characters);
    };
    field(r, "HostName");
    login.userName = field(r, "UserName");
    {
        const std::size_t offset = r.position();
        std::u16string scrambled = field(r, "Password");
        // Undo the scrambling byte by byte, on the raw bytes of the field.
        ByteReader again(payload.data() + offset, 4);
        const std::size_t at = again.u16le();
        const std::size_t characters = again.u16le();
        scrambled.clear();
        for (std::size_t i = 0; i < characters; ++i) {
            const std::uint8_t low = unscramble(payload[at + 2 * i]);
            const std::uint8_t high = unscramble(payload[at + 2 * i + 1]);
            scrambled.push_back(static_cast<char16_t>(low | (high << 8)));
        }
        login.password = std::move(scrambled);
    }
    login.appName = field(r, "AppName");
    field(r, "ServerName");
    r.skip(4);  // extension (feature extension offset) or unused
    field(r, "CltIntName");
    field(r, "Language");
    login.database = field(r, "Database");
    r.skip(6);  // client id
    {
        const std::size_t offset = r.u16le();
        const std::size_t size = r.u16le();
        if (size != 0) throw ProtocolError("LOGIN7 with an SSPI blob: only SQL Server logins are served");
        (void)offset;
    }
    field(r, "AtchDBFile");
    field(r, "ChangePassword");
    if (r.u32le() != 0) throw ProtocolError("LOGIN7 with a long SSPI blob");
    return login;
}

}  // namespace tamrik::tds
