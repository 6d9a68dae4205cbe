/*
 * Writes a complete proftpd configuration with its own password and group files into a temporary
 * folder, then runs the server in the foreground as a child process. The constructor picks the
 * port, writes the files, starts the program and waits for the port, in that order, since the
 * configuration needs the port and the server needs the files. explicitTLS() only returns
 * directives; they take effect when passed to the constructor as extra ones.
 */
#include "ProftpdServer.h"

#include "TestCertificates.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qarvo::test {

namespace {

// SHA-512 crypt of the test password with a fixed salt (openssl passwd -6 -salt qarvotest).
constexpr const char* passwordHash =
    "$6$qarvotest$LVqyoLCVZLS/ujYdihO8Hf96HNA8e85fKhWQq946js.hc4BfGA12CaQPV/Yrk/7CmR4yz6FI4eOxGZdftypzH0";

// An id without an account entry, as can happen in containers, falls back to its number as text.
std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// proftpd refuses user and group files that others may read.
void writePrivateFile(const std::filesystem::path& path, const std::string& contents) {
    writeFile(path, contents);
    ::chmod(path.c_str(), 0600);
}

// scripts/setup unpacks proftpd here, because its Debian package conflicts with vsftpd's.
std::filesystem::path proftpdProgram() {
    // A program chosen through the variable is returned unchecked, so a wrong path shows only when
    // the server fails to start.
    if (const char* chosen = std::getenv("QARVO_PROFTPD")) return chosen;
    const std::filesystem::path unpacked = "/opt/qarvo-peers/proftpd/usr/sbin/proftpd";
    if (::access(unpacked.c_str(), X_OK) == 0) return unpacked;
    return findProgram("proftpd");
}

} // namespace

std::vector<std::string> ProftpdServer::explicitTLS() {
    // The modules lie beside the program's folder: .../usr/sbin/proftpd → .../usr/lib/proftpd.
    const std::filesystem::path modules = proftpdProgram().parent_path().parent_path() / "lib" / "proftpd";
    // Without the module the list is empty, and a server given it simply offers no TLS; callers
    // can test for that. ModulePath comes before LoadModule, which looks the module up there.
    if (!std::filesystem::exists(modules / "mod_tls.so")) return {};
    const TestCertificates& certificates = TestCertificates::shared();
    return {
        "ModulePath \"" + modules.string() + "\"",
        "LoadModule mod_tls.c",
        "TLSEngine on",
        "TLSProtocol TLSv1.2 TLSv1.3",
        "TLSECCertificateFile \"" + certificates.trustedCert.string() + "\"",
        "TLSECCertificateKeyFile \"" + certificates.trustedKey.string() + "\"",
        "TLSVerifyClient off",
        "TLSRequired off",
    };
}

ProftpdServer::ProftpdServer(std::vector<std::string> extraDirectives, int port, std::string address)
    : root_(folder_ / "home"), address_(std::move(address)), port_(port != 0 ? port : freeTcpPort()) {
    const auto program = proftpdProgram();
    if (program.empty()) throw std::runtime_error("proftpd is missing (scripts/setup unpacks it)");
    std::filesystem::create_directories(root_);
    writeConfiguration(extraDirectives);
    // With -n proftpd does not detach, so stopping this child stops the server itself.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program.string(), "-n", "-c", (folder_ / "proftpd.conf").string()},
        ChildProcess::Options{.logFile = folder_ / "proftpd.log"});
    // A throw here skips the destructor, but the members already built, process_ among them, are
    // still destroyed.
    if (!waitForTcpPort(address_, port_, std::chrono::seconds(10)))
        throw std::runtime_error("proftpd did not start: " + log());
}

ProftpdServer::~ProftpdServer() {
    if (process_) process_->stop();
}

// The path is appended as it stands, so characters special in a URL must already be
// percent-encoded.
std::string ProftpdServer::url(const std::string& relativePath) const {
    return "ftp://" + address_ + ":" + std::to_string(port_) + "/" + relativePath;
}

std::string ProftpdServer::log() const {
    return readFile(folder_ / "proftpd.log");
}

void ProftpdServer::writeConfiguration(const std::vector<std::string>& extraDirectives) {
    // The session runs as whoever runs the tests (root in CI), so the login needs no system account.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // For uid and gid 1000 the line reads test, the hash, 1000, 1000, an empty comment field, the
    // home folder and /bin/sh, separated by colons.
    writePrivateFile(folder_ / "passwd", std::string(user) + ":" + passwordHash + ":" + std::to_string(uid) +
                                             ":" + std::to_string(gid) + "::" + root_.string() +
                                             ":/bin/sh\n");
    writePrivateFile(folder_ / "group", groupName(gid) + ":x:" + std::to_string(gid) + ":\n");
    const auto path = [&](const char* name) { return "\"" + (folder_ / name).string() + "\""; };
    // AuthOrder names only the file module, so system accounts cannot log in. RootLogin is on
    // because proftpd refuses uid 0 by default, which is the login's uid when root runs the tests.
    // SocketBindTight keeps the server on the given address instead of every interface.
    const std::vector<std::string> directives = {
        "ServerName \"qarvo test\"",
        "ServerType standalone",
        "DefaultServer on",
        "Port " + std::to_string(port_),
        "DefaultAddress " + address_,
        "SocketBindTight on",
        "UseIPv6 off",
        "UseReverseDNS off",
        "User " + userName(uid),
        "Group " + groupName(gid),
        "PidFile " + path("proftpd.pid"),
        "ScoreboardFile " + path("scoreboard"),
        "DelayTable none",
        "WtmpLog off",
        "TransferLog none",
        "AuthOrder mod_auth_file.c",
        "AuthUserFile " + path("passwd"),
        "AuthGroupFile " + path("group"),
        "RequireValidShell off",
        "RootLogin on",
        "AllowOverwrite on",
    };
    std::string configuration;
    for (const auto& directive : directives)
        configuration += directive + "\n";
    for (const auto& directive : extraDirectives)
        configuration += directive + "\n";
    writeFile(folder_ / "proftpd.conf", configuration);
}

} // namespace qarvo::test
