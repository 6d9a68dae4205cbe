/*
 * Sets up a throwaway sshd in a temporary folder and, separately, a throwaway account for password
 * logins. The server's constructor makes the keys first, then the configuration that names them,
 * then tries ports until one answers, and writes known_hosts last because its entry carries the
 * final port. A chrooted SFTP set-up adds a second folder under /run and a syslog listener, whose
 * messages log() appends to sshd's own.
 */
#include "SshdServer.h"

#include <chrono>
#include <pwd.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qarvo::test {
namespace {

void makeKey(const std::filesystem::path& file, const std::string& passphrase) {
    if (runProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "qarvo-test", "-f",
                    file.string()}) != 0)
        throw std::runtime_error("ssh-keygen failed for " + file.string());
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

SshdServer::SshdServer() : SshdServer(Options{}) {}

SshdServer::SshdServer(Options options) {
    const auto sshd = std::filesystem::path("/usr/sbin/sshd");
    if (::geteuid() == 0) ::mkdir("/run/sshd", 0755); // the privilege-separation folder sshd insists on
    std::filesystem::create_directory(dir_ / "home");
    // The host key has no passphrase because sshd starts unattended, with nobody to type one.
    makeKey(dir_ / "host_key", "");
    makeKey(clientKey(), "");
    makeKey(passphraseKey(), passphrase());
    // ssh-keygen ends each .pub file with a newline, so joining the two gives one authorized key a
    // line.
    writeFile(dir_ / "authorized_keys",
              readFile(dir_ / "client_key.pub") + readFile(dir_ / "client_key_pass.pub"));
    ::chmod((dir_ / "authorized_keys").c_str(), 0600);
    // Once is enough for all attempts below: the configuration includes port.conf, the one file
    // that changes with the port.
    writeConfig(options);

    // Another program can take the free port before sshd binds it, so a new port is tried up to
    // five times. process_ is set only once the port answers, which both ends the loop and marks
    // success; each failed attempt can wait the full 10 seconds.
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
        port_ = freeTcpPort();
        writeFile(dir_ / "port.conf", "Port " + std::to_string(port_) + "\n");
        auto process = std::make_unique<ChildProcess>(
            std::vector<std::string>{sshd.string(), "-D", "-e", "-f", (dir_ / "sshd_config").string()},
            ChildProcess::Options{.logFile = dir_ / "sshd.log"});
        if (waitForTcpPort("127.0.0.1", port_, std::chrono::seconds(10))) process_ = std::move(process);
    }
    if (!process_) throw std::runtime_error("sshd did not start: " + log());

    const std::string hostKey = firstLine(readFile(dir_ / "host_key.pub"));
    const std::string keyOnly = hostKey.substr(0, hostKey.rfind(' '));
    writeFile(knownHosts(), "[127.0.0.1]:" + std::to_string(port_) + " " + keyOnly + "\n");
    writeFile(emptyKnownHosts(), "");
}

SshdServer::~SshdServer() {
    // The order matters: sshd goes first, then the listener its SFTP sessions log to, then the
    // folder holding the listener's socket. sftpRoot_ lies outside dir_, so TempDir does not
    // remove it; the error code keeps a failed removal from throwing out of the destructor.
    process_.reset();
    sftpLog_.reset();
    std::error_code ignored;
    if (!sftpRoot_.empty()) std::filesystem::remove_all(sftpRoot_, ignored);
}

// Writes sshd_config, and for a chrooted set-up also creates sftpRoot_ and starts sftpLog_, so it
// has to run before sshd starts.
void SshdServer::writeConfig(const Options& options) {
    // StrictModes is off because sshd would otherwise check the owner and mode of the folders
    // above authorized_keys, and a temporary folder usually lies below one that everybody may
    // write to.
    std::string config = "Include " + (dir_ / "port.conf").string() +
                         "\n"
                         "ListenAddress 127.0.0.1\n"
                         "HostKey " +
                         (dir_ / "host_key").string() +
                         "\n"
                         "PidFile none\n"
                         "AuthorizedKeysFile " +
                         (dir_ / "authorized_keys").string() +
                         "\n"
                         "StrictModes no\n"
                         "UsePAM no\n"
                         "PermitRootLogin yes\n"
                         "PubkeyAuthentication yes\n"
                         "KbdInteractiveAuthentication no\n"
                         "MaxAuthTries 10\n"
                         "LogLevel VERBOSE\n"
                         // A login's shell start-up files come from HOME: keep the test user's own
                         // (possibly slow, possibly chatty) ones out of every remote command.
                         "SetEnv HOME=" +
                         (dir_ / "home").string() + "\n";
    config += std::string("PasswordAuthentication ") + (options.passwordLogin ? "yes" : "no") + "\n";
    config += std::string("AllowTcpForwarding ") + (options.forwarding ? "yes" : "no") + "\n";
    if (options.chrootSFTP) {
        // sshd refuses a chroot below a folder others may write to, such as /tmp.
        sftpRoot_ = "/run/qarvo-sftp-" + dir_.path().filename().string();
        std::filesystem::create_directories(sftpRoot_);
        ::chmod(sftpRoot_.c_str(), 0755);
        // Inside the chroot the SFTP server's syslog goes to the chroot's /dev/log.
        sftpLog_ = std::make_unique<SyslogListener>(sftpRoot_ / "dev" / "log");
        // internal-sftp runs inside sshd itself, so the chroot needs no program or libraries. This
        // branch wins over options.sftp, which is not looked at when chrootSFTP is set.
        config += "Subsystem sftp internal-sftp -l INFO\nChrootDirectory " + sftpRoot_.string() + "\n";
    } else if (options.sftp) {
        config += "Subsystem sftp /usr/lib/openssh/sftp-server\n";
    }
    // sshd's Banner setting takes the path of a file, not the text itself.
    if (!options.banner.empty()) {
        writeFile(dir_ / "banner", options.banner);
        config += "Banner " + (dir_ / "banner").string() + "\n";
    }
    writeFile(dir_ / "sshd_config", config);
}

std::string SshdServer::clientOptions(const std::filesystem::path& knownHostsFile) const {
    return "-F /dev/null -o UserKnownHostsFile=" + knownHostsFile.string() +
           " -o GlobalKnownHostsFile=/dev/null -o IdentitiesOnly=yes -o IdentityAgent=none"
           " -o StrictHostKeyChecking=ask";
}

std::string SshdServer::currentUser() {
    // The effective user is looked up, the same id the root checks use; a user id without a passwd
    // entry falls back to "root".
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
}

std::string SshdServer::log() const {
    return readFile(dir_ / "sshd.log") + (sftpLog_ ? sftpLog_->messages() : "");
}

// Without root, or when useradd fails, this returns early with both flags false, so available() is
// false and the destructor has nothing to undo.
TestAccount::TestAccount(Home home) : home_(home) {
    if (::geteuid() != 0) return;
    std::random_device random;
    name_ = "qarvo" + std::to_string(random() % 1000000);
    const std::vector<std::string> add =
        home == Home::own
            ? std::vector<std::string>{"useradd", "-m", "-d", "/home/" + name_, "-s", "/bin/sh", name_}
            : std::vector<std::string>{"useradd", "-M", "-d", "/nonexistent", "-s", "/bin/sh", name_};
    if (runProgram(add) != 0) return;
    // Set before the password is, so that the destructor removes the account even when chpasswd
    // fails; created_ becomes true only when both steps worked.
    added_ = true;
    ChildProcess chpasswd({"chpasswd"}, {.standardInput = name_ + ":" + password() + "\n"});
    created_ = chpasswd.waitForExit(std::chrono::seconds(30)) == 0;
}

TestAccount::~TestAccount() {
    if (!added_) return;
    // Only Home::own made a home folder, so only there does userdel get -r to delete it.
    if (home_ == Home::own)
        runProgram({"userdel", "-r", name_});
    else
        runProgram({"userdel", name_});
}

} // namespace qarvo::test
