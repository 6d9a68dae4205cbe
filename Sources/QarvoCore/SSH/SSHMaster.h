#pragma once
// A shared ssh control master: one logged-in ssh per account (user, host, port, key file) whose
// control socket carries every SFTP channel, scp run and remote command of that account. A jump
// host's master of its own also serves a SOCKS forward on a Unix-domain socket in the private
// folder, which no other local user can reach. A process-wide registry shares masters between
// sessions and counts their users; the last user's release, or stopAll at termination, ends the
// master.
#include "Platform/Bytes.h"
#include "Platform/UniqueFd.h"
#include "SSH/SSHProcess.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class SSHMaster {
public:
    using LogHandler = SSHProcess::LogHandler;
    using Registry = std::map<std::string, std::shared_ptr<SSHMaster>>;
    // Told the logging-in ssh when it starts and none when it has ended, so a cancel can stop it.
    using LoginWatch = std::function<void(const std::shared_ptr<SSHProcess>&)>;

    // A running master for the account with one more use counted: a live registered one, else a
    // newly started one. Throws FTPError when a new master cannot log in.
    // With socksTunnel the master is a jump host's, started with its SOCKS socket (socksPath()).
    static std::shared_ptr<SSHMaster> sharedMaster(const std::string& host, int port, const std::string& user,
                                                   const std::string& keyFile, double timeout,
                                                   SSHPromptHandler prompt, LogHandler log,
                                                   const LoginWatch& watch = {}, bool socksTunnel = false);
    // Gives one use back; the last one unregisters and stops the master.
    static void release(const std::shared_ptr<SSHMaster>& master);
    // Stops every registered master and empties the registry (application termination).
    static void stopAll();
    // The registry without every entry that holds this very master.
    static Registry registryWithout(const Registry& registry, const std::shared_ptr<SSHMaster>& master);
    // user@host:port|keyFile (and "|socks" for a jump host's): sessions share a master exactly
    // when these agree.
    static std::string registryKey(const std::string& host, int port, const std::string& user,
                                   const std::string& keyFile, bool socksTunnel = false);
    // The registered master of a key, if any.
    static std::shared_ptr<SSHMaster> registered(const std::string& key);
    // Throws FTPError for a host or user name that OpenSSH would refuse in user@host: one that
    // could be read as an option or reach a shell as more than a name.
    static void checkName(const std::string& name, bool isHost);

    SSHMaster(std::string host, int port, std::string user, std::string keyFile, std::string controlPath,
              std::string socksPath = {});

    // The options common to a master and its clients.
    std::vector<std::string> arguments(bool forMaster, double timeout) const;
    // Logs in and puts the master into the background; throws FTPError on failure.
    void start(double timeout, SSHPromptHandler prompt, LogHandler log, const LoginWatch& watch = {});
    // A client through this master: a subsystem, or a remote command, or neither.
    std::shared_ptr<SSHProcess> spawnClient(const std::optional<std::string>& subsystem,
                                            const std::optional<Bytes>& command, LogHandler log,
                                            double timeout);
    // True when the master answers on its control socket.
    bool check();
    // Asks the master to exit and removes its sockets; never fails.
    void stop();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& keyFile() const { return keyFile_; }
    const std::string& controlPath() const { return controlPath_; }
    // The SOCKS socket of a jump host's master; empty for any other master.
    const std::string& socksPath() const { return socksPath_; }
    int refCount() const;

private:
    std::vector<std::string> controlCommand(const std::string& operation,
                                            const std::vector<std::string>& extra = {}) const;
    std::optional<int> runControlCommand(const std::vector<std::string>& arguments, double wait) const;

    std::string host_;
    int port_;
    std::string user_;
    std::string keyFile_;
    std::string controlPath_;
    std::string socksPath_;
    int refCount_ = 0;   // guarded by the registry lock
    UniqueFd keepAlive_; // a connection to the control socket, held from start to stop
};

} // namespace qarvo
