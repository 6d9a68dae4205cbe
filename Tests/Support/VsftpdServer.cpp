/*
 * Runs a private vsftpd with its own configuration, folders and log, using two system accounts and
 * a PAM service that stay on the machine between runs. The constructor first makes sure of the
 * accounts, because it gives the folders to them, then writes the configuration and starts the
 * server until a port answers. writeConfig() reads host_ and port_, so both must be set before it
 * runs. Everything needs root, which available() checks together with the program's presence.
 */
#include "VsftpdServer.h"

#include "TestCertificates.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qarvo::test {
namespace {

const char* pamService = "qarvo-test-ftp";
const char* anonymousAccount = "qarvo-anon";

std::string yesNo(bool value) {
    return value ? "YES" : "NO";
}

// vsftpd cannot be installed beside proftpd (both claim to be the system's FTP server), so setup
// unpacks it into a folder of its own.
std::filesystem::path vsftpdProgram() {
    // The environment variable wins and is taken as it stands, without a check that it can be run;
    // an installed program comes next and the unpacked one last. An empty path means there is
    // none, which available() relies on.
    if (const char* named = std::getenv("QARVO_VSFTPD")) return named;
    if (auto found = findProgram("vsftpd"); !found.empty()) return found;
    const std::filesystem::path unpacked = "/opt/qarvo-test-peers/vsftpd/usr/sbin/vsftpd";
    return ::access(unpacked.c_str(), X_OK) == 0 ? unpacked : std::filesystem::path();
}

// vsftpd enters the home folder before the configured root, so it must exist: "/" will do.
void addSystemUser(const std::string& name) {
    // An account left from an earlier run is kept, and changed only when its home is not "/".
    if (const passwd* user = ::getpwnam(name.c_str())) {
        if (std::string(user->pw_dir) != "/") runProgram({"usermod", "--home", "/", name});
        return;
    }
    runProgram(
        {"useradd", "--system", "--no-create-home", "--home-dir", "/", "--shell", "/usr/sbin/nologin", name});
}

// The anonymous and local test accounts and a PAM service that checks only its password (the stock ftp
// service also wants a login shell, which a test account should not have). Made once, under a lock, since
// test programs run in parallel.
void ensureTestAccount() {
    static std::once_flag once;
    // call_once covers the threads of this process, and the file lock covers other test programs,
    // which open the same path.
    std::call_once(once, [] {
        const int lock = ::open("/tmp/qarvo-test-account.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ::flock(lock, LOCK_EX);
        const std::filesystem::path pam = std::filesystem::path("/etc/pam.d") / pamService;
        const std::string rules = "auth required pam_unix.so\naccount required pam_unix.so\n"
                                  "session required pam_permit.so\n";
        // Rewritten only when the text differs, so a program starting later leaves the file alone
        // while other servers may be using it.
        if (readFile(pam) != rules) writeFile(pam, rules);
        addSystemUser(anonymousAccount);
        // Asked before the account is added, since afterwards the answer would be yes either way;
        // the password is set only for an account that was new.
        const bool known = ::getpwnam(VsftpdServer::userName().c_str()) != nullptr;
        addSystemUser(VsftpdServer::userName());
        if (!known) {
            ChildProcess chpasswd({"chpasswd"}, {.standardInput = VsftpdServer::userName() + ":" +
                                                                  VsftpdServer::password() + "\n"});
            chpasswd.waitForExit(std::chrono::seconds(30));
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
    });
}

} // namespace

bool VsftpdServer::available() {
    return ::geteuid() == 0 && !vsftpdProgram().empty();
}

const std::string& VsftpdServer::userName() {
    static const std::string name = "qarvo-ftp";
    return name;
}

const std::string& VsftpdServer::password() {
    static const std::string secret = "qarvo-test-login";
    return secret;
}

VsftpdServer::VsftpdServer(Config config) {
    if (!available()) throw std::runtime_error("vsftpd needs root and the vsftpd package");
    ensureTestAccount();
    // The temporary folder starts out with mode 0700, and the server's sessions run as other
    // accounts that have to pass through it.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    std::filesystem::create_directories(dir_ / "empty");
    std::filesystem::create_directories(anonymousRoot() / "pub");
    // The anonymous root is read-only, and uploads go to pub below it, which is handed to the
    // anonymous account further down.
    std::filesystem::permissions(anonymousRoot(), std::filesystem::perms(0555));
    std::filesystem::create_directories(userRoot());
    // getpwnam answers in one static record: take each account's ids before the next look-up.
    const passwd* user = ::getpwnam(userName().c_str());
    if (!user) throw std::runtime_error("no test account");
    ::chown(userRoot().c_str(), user->pw_uid, user->pw_gid);
    if (const passwd* anonymous = ::getpwnam(anonymousAccount))
        ::chown((anonymousRoot() / "pub").c_str(), anonymous->pw_uid, anonymous->pw_gid);

    // Set before the loop, as both writeConfig() and the wait for the port use it.
    host_ = config.ipv6 ? "::1" : "127.0.0.1";
    // The port stands in the main configuration here, so each attempt writes the whole file again.
    // Five attempts of up to 10 seconds each can pass before the constructor throws.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeTcpPort();
        writeConfig(config);
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{vsftpdProgram().string(), (dir_ / "vsftpd.conf").string()},
            ChildProcess::Options{.logFile = dir_ / "stderr.log"});
        if (waitForTcpPort(host_, port_, std::chrono::seconds(10))) return;
        process_.reset(); // the port was taken meanwhile, or the server refused the configuration
    }
    throw std::runtime_error("vsftpd did not start: " + readFile(dir_ / "stderr.log"));
}

VsftpdServer::VsftpdServer() : VsftpdServer(Config{}) {}

// Each client's session process starts a session of its own, so stopping the server's process
// group leaves it running: one stuck on a dead data connection would outlive the test.
VsftpdServer::~VsftpdServer() {
    process_.reset();
    // The configuration's path lies in this object's own temporary folder, so it tells this
    // server's processes from those of another test.
    ChildProcess::killAllWith((dir_ / "vsftpd.conf").string());
}

std::filesystem::path VsftpdServer::putUserFile(const std::filesystem::path& relative,
                                                const std::string& contents) const {
    const std::filesystem::path path = userRoot() / relative;
    writeFile(path, contents);
    const passwd* user = ::getpwnam(userName().c_str());
    // The file and its new folders belong to root at first, and the FTP user could not change
    // them. For "a/b.txt" the walk hands over b.txt, then a, and stops at the user's root, which
    // the constructor already gave away; the second condition ends it at "/" in any case.
    for (auto p = path; p != userRoot() && p.has_relative_path(); p = p.parent_path())
        ::chown(p.c_str(), user->pw_uid, user->pw_gid);
    return path;
}

std::string VsftpdServer::protocolLog() const {
    return readFile(dir_ / "vsftpd.log");
}

// Collects the settings in a map, so that a later assignment replaces an earlier one and each key
// is written once.
void VsftpdServer::writeConfig(const Config& config) {
    const auto& certificates = TestCertificates::shared();
    // Exactly one of listen and listen_ipv6 is YES, as vsftpd does not accept both, and the
    // address key follows the same choice. background=NO keeps the server in the process that
    // process_ holds. log_ftp_protocol with the standard transfer format off sends the commands
    // and replies to vsftpd.log, the file protocolLog() reads.
    std::map<std::string, std::string> c{
        {"listen", yesNo(!config.ipv6)},
        {"listen_ipv6", yesNo(config.ipv6)},
        {config.ipv6 ? "listen_address6" : "listen_address", host_},
        {"listen_port", std::to_string(port_)},
        {"background", "NO"},
        {"seccomp_sandbox", "NO"},
        {"isolate", "NO"},
        {"isolate_network", "NO"},
        {"secure_chroot_dir", (dir_ / "empty").string()},
        {"pam_service_name", pamService},
        {"anonymous_enable", "YES"},
        {"no_anon_password", "YES"},
        {"anon_root", anonymousRoot().string()},
        {"ftp_username", anonymousAccount},
        {"anon_upload_enable", "YES"},
        {"anon_mkdir_write_enable", "YES"},
        {"local_enable", "YES"},
        {"write_enable", "YES"},
        {"local_umask", "022"},
        {"chroot_local_user", "YES"},
        {"allow_writeable_chroot", "YES"},
        {"local_root", userRoot().string()},
        {"userlist_enable", "NO"},
        {"connect_from_port_20", "NO"},
        {"dirmessage_enable", "NO"},
        {"idle_session_timeout", std::to_string(config.idleSessionTimeout)},
        {"data_connection_timeout", "60"},
        {"vsftpd_log_file", (dir_ / "vsftpd.log").string()},
        {"xferlog_enable", "YES"},
        {"xferlog_std_format", "NO"},
        {"log_ftp_protocol", "YES"},
        {"ftpd_banner", "Qarvo test server ready."},
    };
    if (config.security != Security::plain) {
        // The trusted pair is the default, and certificate and key are replaced together because a
        // key fits only its own certificate.
        std::filesystem::path cert = certificates.trustedCert, key = certificates.trustedKey;
        if (config.certificate == Certificate::selfSigned)
            cert = certificates.selfSignedCert, key = certificates.selfSignedKey;
        if (config.certificate == Certificate::wrongHost)
            cert = certificates.wrongHostCert, key = certificates.wrongHostKey;
        c["ssl_enable"] = "YES";
        c["rsa_cert_file"] = cert.string();
        c["rsa_private_key_file"] = key.string();
        c["allow_anon_ssl"] = "YES";
        // Local users must encrypt both login and data, while anonymous users may but need not.
        c["force_local_logins_ssl"] = "YES";
        c["force_local_data_ssl"] = "YES";
        // A data connection has to resume the TLS session of its control connection, so a client
        // that starts a new session for it is refused.
        c["require_ssl_reuse"] = "YES";
        c["ssl_request_cert"] = "NO";
        c["ssl_ciphers"] = "HIGH";
        c["debug_ssl"] = "YES";
        // Implicit TLS begins with the handshake as soon as the client connects; otherwise the
        // client asks for it with a command on a plain connection.
        c["implicit_ssl"] = yesNo(config.security == Security::implicitTLS);
    }
    // Applied last, so a test can override any setting above, the TLS ones included, or add new
    // ones.
    for (const auto& [key, value] : config.extra)
        c[key] = value;
    std::ofstream out(dir_ / "vsftpd.conf");
    // vsftpd accepts no spaces around the equals sign, so a line reads "listen_port=40021".
    for (const auto& [key, value] : c)
        out << key << "=" << value << "\n";
}

} // namespace qarvo::test
