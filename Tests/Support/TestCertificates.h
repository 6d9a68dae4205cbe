#pragma once
// Certificates made once per test process with the openssl tool: an authority the tests trust, a
// server certificate it signed for localhost/127.0.0.1/::1, one it signed for another name, and a
// self-signed one.
#include <filesystem>

namespace qarvo::test {

struct TestCertificates {
    std::filesystem::path authority; // the authority's certificate (PEM)
    std::filesystem::path trustedCert, trustedKey;
    std::filesystem::path wrongHostCert, wrongHostKey;
    std::filesystem::path selfSignedCert, selfSignedKey;

    static const TestCertificates& shared();
    // Points the engine's trust store (SSL_CERT_FILE) at the test authority instead of the
    // system's; verification stays on.
    static void trustTestAuthority();
};

} // namespace qarvo::test
