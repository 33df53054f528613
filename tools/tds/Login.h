#pragma once

#include <cstdint>
#include <string>

#include "tds/Bytes.h"

namespace tamrik::tds {

// The pre-login ENCRYPTION values.
enum class Encryption : std::uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

// What a client's pre-login message says that matters to us.
struct PreLoginRequest {
    Encryption encryption = Encryption::NotSupported;
};

// What SQL Server answers a client's encryption wish, with or without a
// certificate: a client that can encrypt gets the login encrypted (Off:
// the login only) or everything (On, when it asks for it); one that cannot
// goes unencrypted; one that insists, against a server without TLS, is
// told "not supported" and gives up.
Encryption agreedEncryption(Encryption client, bool serverHasTls);

// Reads a pre-login message: option headers (token, big-endian offset and
// length) up to the 0xFF terminator, every option within the message.
PreLoginRequest parsePreLogin(const Bytes& payload);

// Our answer: version, the encryption agreed, no MARS.
Bytes preLoginResponse(Encryption encryption);

// The fields of a LOGIN7 message we use.
struct LoginRequest {
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;
    bool integratedSecurity = false;
    std::u16string userName;
    std::u16string password;  // de-obfuscated
    std::u16string database;
    std::u16string appName;
};

// Reads a LOGIN7 message: the fixed part, then every variable field checked
// to lie inside the message.
LoginRequest parseLogin7(const Bytes& payload);

}  // namespace tamrik::tds
