#pragma once

#include <cstdint>
#include <string>

#include "tds/Bytes.h"

namespace tamrik::tds {

// What a client's pre-login message says that matters to us.
struct PreLoginRequest {
    std::uint8_t encryption = 2;  // 0 off, 1 on, 2 not supported, 3 required
};

// Reads a pre-login message: option headers (token, big-endian offset and
// length) up to the 0xFF terminator, every option within the message.
PreLoginRequest parsePreLogin(const Bytes& payload);

// Our answer: version, no encryption, no instance, no MARS.
Bytes preLoginResponse();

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
