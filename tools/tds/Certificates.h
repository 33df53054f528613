#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tamrik::tds {

// What a made certificate says: its subject's common name, the names and
// addresses it is valid for, and when (seconds relative to now).
struct CertificateRequest {
    std::string commonName;
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    long notBeforeSeconds = -3600;
    long notAfterSeconds = 10L * 365 * 24 * 3600;
    bool authority = false;  // may sign others (a CA)
};

// A certificate and its private key, both PEM.
struct Identity {
    std::string certificatePem;
    std::string keyPem;
};

// A new P-256 key and a certificate for it: signed by `issuer` when given,
// else by itself. For tests and the demo, never for a real server.
Identity makeIdentity(const CertificateRequest& request, const Identity* issuer = nullptr);

// Writes `text` to `path` (created or replaced); a key file is readable by
// its owner only. Throws std::runtime_error on failure.
void writePem(const std::filesystem::path& path, const std::string& text, bool secret = false);

}  // namespace tamrik::tds
