#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "tds/Bytes.h"

// OpenSSL's types, kept out of every other header.
struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace tamrik::tds {

// The server's side of TLS: its certificate and key, and the protocol
// versions SQL Server offers a TDS 7.x client (TLS 1.2). Shared by every
// connection; immutable once made.
class TlsContext {
public:
    // A certificate made now for this run and never written anywhere, as
    // SQL Server makes one at start when none is installed.
    static std::unique_ptr<TlsContext> selfSigned();
    // A certificate chain and its key from PEM files.
    static std::unique_ptr<TlsContext> fromFiles(const std::filesystem::path& certificate,
                                                 const std::filesystem::path& key);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* get() const noexcept { return context_; }

private:
    TlsContext();
    ssl_ctx_st* context_;
};

// One connection's TLS, worked through memory buffers: the caller carries
// the encrypted bytes, inside pre-login packets during the handshake and on
// the bare connection afterwards. Failures throw ProtocolError.
class TlsSession {
public:
    explicit TlsSession(const TlsContext& context);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Takes the client's handshake bytes; true once the handshake is done.
    // What to answer waits in takeOutput().
    bool handshake(const Bytes& fromClient);

    // Encrypted bytes that arrived from the client.
    void feed(const std::uint8_t* data, std::size_t size);
    // Up to `size` bytes of plain text; 0 when more encrypted input is needed.
    std::size_t read(std::uint8_t* into, std::size_t size);
    // Plain text or encrypted input not yet read.
    bool hasBufferedInput() const;
    // Encrypts `data`; the result waits in takeOutput().
    void write(const std::uint8_t* data, std::size_t size);
    // The encrypted bytes to send, emptied.
    Bytes takeOutput();

private:
    ssl_st* ssl_;
    bio_st* input_;   // owned by ssl_
    bio_st* output_;  // owned by ssl_
};

}  // namespace tamrik::tds
