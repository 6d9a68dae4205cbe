#pragma once
// A private sshd on 127.0.0.1 and a free port: its own config, host key and authorized keys in a
// temporary folder, a client key pair with and one without a passphrase, and a known-hosts file
// that already trusts the host key. Stopped and removed in the destructor.
#include "ChildProcess.h"
#include "SyslogListener.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qarvo::test {

class SshdServer {
public:
    struct Options {
        bool sftp = true;           // offer the sftp subsystem
        bool passwordLogin = false; // allow password authentication
        bool forwarding = true;     // allow TCP forwarding (the jump-host tunnel)
        // Every login sees only sftpRoot() through sshd's own SFTP server, which logs each file's
        // bytes read and written into log() (through sftpRoot()/dev/log, the only entry the
        // folder starts with). Needs root: the folder must be root's and writable by nobody else.
        bool chrootSFTP = false;
        std::string banner = {}; // text shown before the login, none when empty
    };

    SshdServer();
    explicit SshdServer(Options options);
    ~SshdServer();

    int port() const { return port_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    // A private key without a passphrase that the server accepts.
    std::filesystem::path clientKey() const { return dir_ / "client_key"; }
    // A private key protected by passphrase() that the server accepts.
    std::filesystem::path passphraseKey() const { return dir_ / "client_key_pass"; }
    static std::string passphrase() { return "open sesame"; }
    // known_hosts holding this server's host key.
    std::filesystem::path knownHosts() const { return dir_ / "known_hosts"; }
    // An empty known_hosts, for the first-contact question.
    std::filesystem::path emptyKnownHosts() const { return dir_ / "known_hosts_empty"; }
    // The folder a chrootSFTP login sees as "/"; empty otherwise.
    const std::filesystem::path& sftpRoot() const { return sftpRoot_; }
    // The client options a test puts in QARVO_SSH_EXTRA: no user config, only the given
    // known-hosts file, no default keys or agent.
    std::string clientOptions(const std::filesystem::path& knownHostsFile) const;
    // The login name of the user running the tests (the keys are authorized for it).
    static std::string currentUser();
    std::string log() const;

private:
    void writeConfig(const Options& options);

    TempDir dir_{"qarvo-sshd"};
    std::filesystem::path sftpRoot_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<SyslogListener> sftpLog_;
};

// A throwaway local account with a known password, for password logins; removed in the
// destructor, with its home folder when it has one (an ordinary account that starts there).
// Needs root: available() is false otherwise.
class TestAccount {
public:
    enum class Home { none, own };
    explicit TestAccount(Home home = Home::none);
    ~TestAccount();
    bool available() const { return created_; }
    const std::string& name() const { return name_; }
    static std::string password() { return "Qarvo-test-pw1"; }

private:
    std::string name_;
    Home home_;
    bool added_ = false;
    bool created_ = false;
};

} // namespace qarvo::test
