/*
 * Runs the openssl tool to build a small test authority and three server certificates, each with a
 * key of its own. make() creates the authority first, because makeSignedLeaf() signs with the
 * ca.pem and ca.key it expects in the same folder. shared() does this on the first call and hands
 * out the same paths afterwards; trustTestAuthority() goes through shared(), so the file exists
 * before the environment names it.
 */
#include "TestCertificates.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace qarvo::test {
namespace {

// Throws on a non-zero exit with the log's text in the message, so the caller sees openssl's own
// reason.
void openssl(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (runProgram(argv, log) != 0) throw std::runtime_error("openssl failed: " + readFile(log));
}

void makeKey(const std::filesystem::path& key, const std::filesystem::path& log) {
    openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key.string()},
            log);
}

// A leaf signed by the authority for the given subject-alternative names.
void makeSignedLeaf(const std::filesystem::path& dir, const std::string& name, const std::string& altNames,
                    const std::filesystem::path& cert, const std::filesystem::path& key) {
    // The name serves as the common name and as the stem of the working files: "localhost" gives
    // localhost.csr and localhost.ext. Two leaves in one folder therefore need different names.
    const auto log = dir / "openssl.log";
    const auto request = dir / (name + ".csr");
    const auto extensions = dir / (name + ".ext");
    makeKey(key, log);
    openssl({"req", "-new", "-key", key.string(), "-subj", "/CN=" + name, "-out", request.string()}, log);
    // The extensions come from a file given at signing, since the request carries none. Clients
    // match the host against subjectAltName, so the alternative names decide which hosts the
    // certificate is good for.
    writeFile(extensions, "subjectAltName=" + altNames +
                              "\nbasicConstraints=CA:FALSE\n"
                              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    // -CAcreateserial makes the authority's serial file when it is not there yet, which the first
    // leaf needs.
    openssl({"x509", "-req", "-in", request.string(), "-CA", (dir / "ca.pem").string(), "-CAkey",
             (dir / "ca.key").string(), "-CAcreateserial", "-days", "30", "-sha256", "-extfile",
             extensions.string(), "-out", cert.string()},
            log);
}

TestCertificates make(const std::filesystem::path& dir) {
    const auto log = dir / "openssl.log";
    TestCertificates c;
    c.authority = dir / "ca.pem";
    makeKey(dir / "ca.key", log);
    openssl({"req", "-x509", "-new", "-key", (dir / "ca.key").string(), "-subj", "/CN=Qarvo Test Authority",
             "-days", "30", "-sha256", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign", "-out", c.authority.string()},
            log);
    c.trustedCert = dir / "server.pem";
    c.trustedKey = dir / "server.key";
    makeSignedLeaf(dir, "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", c.trustedCert, c.trustedKey);
    // The same authority signs this one, so its chain verifies and just the host name is wrong.
    c.wrongHostCert = dir / "wrong.pem";
    c.wrongHostKey = dir / "wrong.key";
    makeSignedLeaf(dir, "wrong.invalid", "DNS:wrong.invalid", c.wrongHostCert, c.wrongHostKey);
    c.selfSignedCert = dir / "self.pem";
    c.selfSignedKey = dir / "self.key";
    makeKey(c.selfSignedKey, log);
    openssl({"req", "-x509", "-new", "-key", c.selfSignedKey.string(), "-subj", "/CN=localhost", "-days",
             "30", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1", "-out",
             c.selfSignedCert.string()},
            log);
    return c;
}

} // namespace

const TestCertificates& TestCertificates::shared() {
    // Kept for the whole process: servers of later tests read the files.
    static TempDir dir("qarvo-certs");
    // Initialised once even when threads race for it. If make() throws, the static stays unset and
    // the next call tries again in the same folder.
    static const TestCertificates certificates = make(dir.path());
    return certificates;
}

void TestCertificates::trustTestAuthority() {
    ::setenv("SSL_CERT_FILE", shared().authority.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
}

} // namespace qarvo::test
