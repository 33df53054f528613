// make_test_certificate CERT KEY [NAME]...
//
// Writes a self-signed certificate (CERT) and its key (KEY, readable by the
// owner only) for the TDS test server, valid for ten years for the given
// host names and addresses (default: 127.0.0.1 and localhost). A program
// that trusts exactly CERT reaches that server checked, as a chain trusts
// its tills' self-signed certificates.
#include <cstdio>
#include <exception>
#include <string>

#include "tds/Certificates.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_test_certificate CERT KEY [NAME]...\n");
        return 2;
    }
    tamrik::tds::CertificateRequest request;
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        const bool address = name.find_first_not_of("0123456789.:abcdefABCDEF") == std::string::npos &&
                             (name.find('.') != std::string::npos || name.find(':') != std::string::npos);
        (address ? request.ipAddresses : request.dnsNames).push_back(name);
    }
    if (argc == 3) {
        request.ipAddresses = {"127.0.0.1"};
        request.dnsNames = {"localhost"};
    }
    request.commonName = request.dnsNames.empty() ? request.ipAddresses.front() : request.dnsNames.front();
    try {
        const tamrik::tds::Identity identity = tamrik::tds::makeIdentity(request);
        tamrik::tds::writePem(argv[2], identity.keyPem, true);
        tamrik::tds::writePem(argv[1], identity.certificatePem);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_certificate: %s\n", e.what());
        return 1;
    }
    return 0;
}
