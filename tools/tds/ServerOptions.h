#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace tamrik::tds {

// How the test server runs, with the knobs tests and benchmarks turn.
// Database names are kept in DatabaseFolder::key form (lower case).
struct ServerOptions {
    std::filesystem::path folder;
    std::uint16_t port = 0;  // 0: any free port
    std::u16string user;
    std::u16string password;
    std::map<std::string, int> answerDelayMs;  // per database: wait before every answer
    std::set<std::string> silent;              // per database: log in, then never answer
    std::set<std::string> locked;              // per database: BinaryObject's write lock held by the server
    // Per database: a message (either way) stalls after this many bytes,
    // as over a network that stops inside a large value.
    std::map<std::string, std::size_t> stallAfterBytes;
    bool logStatements = false;  // every statement to standard error
    // TLS inside the pre-login exchange, as SQL Server offers it: with a
    // certificate made at start (tls alone) or the given PEM pair.
    bool tls = false;
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;
};

}  // namespace tamrik::tds
