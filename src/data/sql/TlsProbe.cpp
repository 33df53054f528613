#include "data/sql/TlsProbe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace tamrik::sql {

namespace {

constexpr char kPreLogin = 0x12;
constexpr char kEndOfMessage = 0x01;
constexpr int kHeaderSize = 8;
constexpr unsigned char kEncryptionOption = 0x01;
constexpr unsigned char kEncryptionNotSupported = 0x02;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using SslContext = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

QByteArray packet(const QByteArray& payload, char number) {
    QByteArray bytes;
    bytes.reserve(kHeaderSize + payload.size());
    const int length = kHeaderSize + int(payload.size());
    bytes.append(kPreLogin).append(kEndOfMessage).append(char(length >> 8)).append(char(length & 0xFF));
    bytes.append(2, '\0').append(number).append('\0');
    return bytes + payload;
}

// VERSION and ENCRYPTION (on), as a driver asks.
QByteArray preLoginRequest() {
    const char table[] = {0x00, 0x00,       11,   0x00, 6,    0x01, 0x00, 17,   0x00,
                          1,    char(0xFF), 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    return QByteArray(table, sizeof table);
}

class Wire {
public:
    Wire(const QString& host, int port, int timeoutMs) : deadline_(timeoutMs) {
        socket_.connectToHost(host, quint16(port));
        connected_ = socket_.waitForConnected(left());
    }
    bool connected() const { return connected_; }

    bool send(const QByteArray& payload) {
        socket_.write(packet(payload, ++number_));
        while (socket_.bytesToWrite() > 0)
            if (!socket_.waitForBytesWritten(left())) return false;
        return true;
    }

    // The payload of the next packet; empty when none came in time.
    std::optional<QByteArray> receive() {
        if (!fill(kHeaderSize)) return std::nullopt;
        const int length = (uchar(buffer_[2]) << 8) | uchar(buffer_[3]);
        if (length < kHeaderSize || !fill(length)) return std::nullopt;
        QByteArray payload = buffer_.mid(kHeaderSize, length - kHeaderSize);
        buffer_.remove(0, length);
        return payload;
    }

private:
    int left() const { return int(std::max<qint64>(1, deadline_.remainingTime())); }
    bool fill(int size) {
        while (buffer_.size() < size) {
            if (socket_.bytesAvailable() == 0 &&
                (deadline_.hasExpired() || !socket_.waitForReadyRead(left())))
                return false;
            buffer_ += socket_.readAll();
        }
        return true;
    }

    QDeadlineTimer deadline_;
    QTcpSocket socket_;
    QByteArray buffer_;
    bool connected_ = false;
    char number_ = 0;
};

// The encryption byte of a server's pre-login answer.
std::optional<unsigned char> encryptionOf(const QByteArray& answer) {
    for (int at = 0; at + 5 <= answer.size() && uchar(answer[at]) != 0xFF; at += 5) {
        if (uchar(answer[at]) != kEncryptionOption) continue;
        const int offset = (uchar(answer[at + 1]) << 8) | uchar(answer[at + 2]);
        if (offset < answer.size()) return uchar(answer[offset]);
    }
    return std::nullopt;
}

QString hexPairs(const unsigned char* bytes, unsigned int size) {
    QStringList pairs;
    for (unsigned int i = 0; i < size; ++i)
        pairs << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(':'));
}

QString subjectOf(X509* certificate) {
    char* line = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    const QString subject = QString::fromUtf8(line);
    OPENSSL_free(line);
    return subject;
}

QString reasonOf(int error, const QString& host) {
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return QStringLiteral("sertifikatet er utløpt");
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return QStringLiteral("sertifikatet er ikke gyldig ennå");
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return QStringLiteral("sertifikatet er ikke utstedt for navnet %1").arg(host);
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return QStringLiteral(
                "sertifikatet er ikke utstedt av noen denne maskinen eller TrustedCertificates "
                "stoler på");
        default:
            return QString::fromUtf8(X509_verify_cert_error_string(error));
    }
}

// Checks the chain the server showed as FreeTDS is told to: the system's
// authorities and the trusted file, the name the server is reached by.
void check(STACK_OF(X509) * chain, X509* leaf, const QString& host, const QString& trusted,
           TlsProbeResult& result) {
    Store store(X509_STORE_new());
    StoreContext context(X509_STORE_CTX_new());
    if (!store || !context) return;
    X509_STORE_set_default_paths(store.get());
    if (!trusted.isEmpty()) X509_STORE_load_file(store.get(), QFile::encodeName(trusted).constData());
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf, chain) != 1) return;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    const QByteArray name = host.toUtf8();
    if (QHostAddress(host).isNull())
        X509_VERIFY_PARAM_set1_host(parameters, name.constData(), size_t(name.size()));
    else
        X509_VERIFY_PARAM_set1_ip_asc(parameters, name.constData());
    const bool accepted = X509_verify_cert(context.get()) == 1;
    result.outcome =
        accepted ? TlsProbeResult::Outcome::CertificateAccepted : TlsProbeResult::Outcome::CertificateRefused;
    if (!accepted) result.reason = reasonOf(X509_STORE_CTX_get_error(context.get()), host);
}

// The encryption byte of the server's answer to a pre-login asking for TLS.
std::optional<unsigned char> preLoginEncryption(Wire& wire) {
    if (!wire.connected() || !wire.send(preLoginRequest())) return std::nullopt;
    const std::optional<QByteArray> answer = wire.receive();
    if (!answer) return std::nullopt;
    return encryptionOf(*answer);
}

}  // namespace

bool serverRefusesTls(const QString& host, int port, int timeoutMs) {
    Wire wire(host, port, timeoutMs);
    return preLoginEncryption(wire) == kEncryptionNotSupported;
}

TlsProbeResult probeServerTls(const QString& host, int port, const QString& trustedCertificates,
                              int timeoutMs) {
    TlsProbeResult result;
    Wire wire(host, port, timeoutMs);
    const std::optional<unsigned char> encryption = preLoginEncryption(wire);
    if (!encryption) return result;
    if (*encryption == kEncryptionNotSupported) {
        result.outcome = TlsProbeResult::Outcome::TlsRefused;
        return result;
    }

    // The handshake travels inside pre-login packets; nothing is checked
    // here, so that the certificate can be looked at whatever it is.
    SslContext context(SSL_CTX_new(TLS_client_method()));
    if (!context) return result;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    Ssl ssl(SSL_new(context.get()));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!ssl || !in || !out) {
        BIO_free(in);
        BIO_free(out);
        return result;
    }
    SSL_set_bio(ssl.get(), in, out);
    SSL_set_connect_state(ssl.get());
    if (QHostAddress(host).isNull()) SSL_set_tlsext_host_name(ssl.get(), host.toUtf8().constData());
    for (;;) {
        const int done = SSL_do_handshake(ssl.get());
        QByteArray toServer(int(BIO_ctrl_pending(out)), '\0');
        if (!toServer.isEmpty()) BIO_read(out, toServer.data(), int(toServer.size()));
        if (done == 1) break;
        const int error = SSL_get_error(ssl.get(), done);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
        if (!toServer.isEmpty() && !wire.send(toServer)) break;
        if (error == SSL_ERROR_WANT_READ) {
            const std::optional<QByteArray> fromServer = wire.receive();
            if (!fromServer) break;
            BIO_write(in, fromServer->constData(), int(fromServer->size()));
        }
    }
    ERR_clear_error();
    X509* leaf = SSL_get0_peer_certificate(ssl.get());
    if (!leaf) return result;
    result.subject = subjectOf(leaf);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (X509_digest(leaf, EVP_sha256(), digest, &digestSize) == 1)
        result.fingerprint = hexPairs(digest, digestSize);
    check(SSL_get_peer_cert_chain(ssl.get()), leaf, host, trustedCertificates, result);
    ERR_clear_error();
    return result;
}

}  // namespace tamrik::sql
