#include "tds/Certificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tamrik::tds {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Memory = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

[[noreturn]] void fail(const char* what) {
    std::string text = std::string("certificate: ") + what;
    if (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += std::string(": ") + buffer;
    }
    ERR_clear_error();
    throw std::runtime_error(text);
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) fail("extension");
    X509_EXTENSION_free(extension);
}

std::string pemOf(const std::function<int(BIO*)>& write) {
    Memory memory(BIO_new(BIO_s_mem()));
    if (!memory || write(memory.get()) != 1) fail("PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

template <typename T>
T* fromPem(const std::string& pem, T* (*read)(BIO*, T**, pem_password_cb*, void*)) {
    Memory memory(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    T* object = memory ? read(memory.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!object) fail("reading PEM");
    return object;
}

}  // namespace

Identity makeIdentity(const CertificateRequest& request, const Identity* issuer) {
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate) fail("new key");
    static long serial = 0;
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()),
                     static_cast<long>(std::time(nullptr)) + ++serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), request.notBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), request.notAfterSeconds);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    X509_set_pubkey(certificate.get(), key.get());

    Certificate issuerCertificate;
    Key issuerKey;
    if (issuer) {
        issuerCertificate.reset(fromPem<X509>(issuer->certificatePem, PEM_read_bio_X509));
        issuerKey.reset(fromPem<EVP_PKEY>(issuer->keyPem, PEM_read_bio_PrivateKey));
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuerCertificate.get()));
    } else {
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    }
    X509* signer = issuer ? issuerCertificate.get() : certificate.get();
    addExtension(certificate.get(), signer, NID_basic_constraints,
                 request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(
        certificate.get(), signer, NID_key_usage,
        request.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyAgreement");
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (!request.authority) addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    std::string names;
    for (const std::string& name : request.dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + name;
    for (const std::string& address : request.ipAddresses)
        names += (names.empty() ? "IP:" : ",IP:") + address;
    if (!names.empty()) addExtension(certificate.get(), signer, NID_subject_alt_name, names);
    if (X509_sign(certificate.get(), issuer ? issuerKey.get() : key.get(), EVP_sha256()) == 0)
        fail("signing");

    Identity identity;
    identity.certificatePem = pemOf([&](BIO* out) { return PEM_write_bio_X509(out, certificate.get()); });
    identity.keyPem = pemOf([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

void writePem(const std::filesystem::path& path, const std::string& text, bool secret) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (secret) ::chmod(path.c_str(), 0600);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tamrik::tds
