#include "tds/Tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace tamrik::tds {

namespace {

std::string lastError(const char* what) {
    std::string text = what;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += std::string(": ") + buffer;
    }
    ERR_clear_error();
    return text;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// The name SQL Server gives the certificate it makes for itself.
constexpr const char* kSelfSignedName = "SSL_Self_Signed_Fallback";

}  // namespace

TlsContext::TlsContext() : context_(SSL_CTX_new(TLS_server_method())) {
    if (!context_) throw std::runtime_error(lastError("TLS context"));
    // TDS 7.x speaks TLS 1.2; SQL Server offers 1.3 only over TDS 8.
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_options(context_, SSL_OP_NO_TICKET);
}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

std::unique_ptr<TlsContext> TlsContext::selfSigned() {
    std::unique_ptr<TlsContext> tls(new TlsContext());
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate) throw std::runtime_error(lastError("self-signed certificate"));
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(kSelfSignedName), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0 ||
        SSL_CTX_use_certificate(tls->context_, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(tls->context_, key.get()) != 1) {
        throw std::runtime_error(lastError("self-signed certificate"));
    }
    return tls;
}

std::unique_ptr<TlsContext> TlsContext::fromFiles(const std::filesystem::path& certificate,
                                                  const std::filesystem::path& key) {
    std::unique_ptr<TlsContext> tls(new TlsContext());
    if (SSL_CTX_use_certificate_chain_file(tls->context_, certificate.c_str()) != 1)
        throw std::runtime_error(lastError(("certificate " + certificate.string()).c_str()));
    if (SSL_CTX_use_PrivateKey_file(tls->context_, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls->context_) != 1)
        throw std::runtime_error(lastError(("key " + key.string()).c_str()));
    return tls;
}

TlsSession::TlsSession(const TlsContext& context) : ssl_(SSL_new(context.get())) {
    input_ = BIO_new(BIO_s_mem());
    output_ = BIO_new(BIO_s_mem());
    if (!ssl_ || !input_ || !output_) {
        BIO_free(input_);
        BIO_free(output_);
        SSL_free(ssl_);
        throw ProtocolError(lastError("TLS session"));
    }
    SSL_set_bio(ssl_, input_, output_);
    SSL_set_accept_state(ssl_);
}

TlsSession::~TlsSession() { SSL_free(ssl_); }

bool TlsSession::handshake(const Bytes& fromClient) {
    feed(fromClient.data(), fromClient.size());
    const int result = SSL_do_handshake(ssl_);
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return false;
    throw ProtocolError(lastError("TLS handshake failed"));
}

void TlsSession::feed(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && BIO_write(input_, data, static_cast<int>(size)) != static_cast<int>(size))
        throw ProtocolError(lastError("TLS input"));
}

std::size_t TlsSession::read(std::uint8_t* into, std::size_t size) {
    std::size_t n = 0;
    if (SSL_read_ex(ssl_, into, size, &n) == 1) return n;
    const int error = SSL_get_error(ssl_, 0);
    if (error == SSL_ERROR_WANT_READ) return 0;
    if (error == SSL_ERROR_ZERO_RETURN) throw ProtocolError("the client ended TLS");
    throw ProtocolError(lastError("TLS read failed"));
}

bool TlsSession::hasBufferedInput() const { return SSL_pending(ssl_) > 0 || BIO_ctrl_pending(input_) > 0; }

void TlsSession::write(const std::uint8_t* data, std::size_t size) {
    std::size_t n = 0;
    if (size > 0 && (SSL_write_ex(ssl_, data, size, &n) != 1 || n != size))
        throw ProtocolError(lastError("TLS write failed"));
}

Bytes TlsSession::takeOutput() {
    Bytes out(static_cast<std::size_t>(BIO_ctrl_pending(output_)));
    if (!out.empty()) BIO_read(output_, out.data(), static_cast<int>(out.size()));
    return out;
}

}  // namespace tamrik::tds
