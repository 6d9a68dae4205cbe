#pragma once
// A shared ssh control master: one logged-in ssh per account (user, host, port, key file) whose
// control socket carries every SFTP channel, scp run and remote command of that account, and the
// jump-host SOCKS forward. A process-wide registry shares masters between sessions and counts
// their users; the last user's release, or stopAll at termination, ends the master.
#include "Platform/Bytes.h"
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
    static std::shared_ptr<SSHMaster> sharedMaster(const std::string& host, int port, const std::string& user,
                                                   const std::string& keyFile, double timeout,
                                                   SSHPromptHandler prompt, LogHandler log,
                                                   const LoginWatch& watch = {});
    // Gives one use back; the last one unregisters and stops the master.
    static void release(const std::shared_ptr<SSHMaster>& master);
    // Stops every registered master and empties the registry (application termination).
    static void stopAll();
    // The registry without every entry that holds this very master.
    static Registry registryWithout(const Registry& registry, const std::shared_ptr<SSHMaster>& master);
    // A TCP port on 127.0.0.1 that was free a moment ago, or 0.
    static int freeLocalPort();
    // user@host:port|keyFile: sessions share a master exactly when these agree.
    static std::string registryKey(const std::string& host, int port, const std::string& user,
                                   const std::string& keyFile);
    // The registered master of a key, if any.
    static std::shared_ptr<SSHMaster> registered(const std::string& key);
    // Throws FTPError for a host or user name that ssh could read as an option or that could not
    // be a name at all (leading "-", white space, control characters).
    static void checkName(const std::string& name, bool isHost);

    SSHMaster(std::string host, int port, std::string user, std::string keyFile, std::string controlPath);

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
    // The local port of this master's dynamic (SOCKS) forward, opened on first use; counts one
    // more user of the forward. Throws FTPError.
    int openForward(double timeout);
    // Gives one forward use back; the last one cancels the forward so the authenticated tunnel
    // does not stay open to other local users.
    void releaseForward();
    // Asks the master to exit and removes its socket; never fails.
    void stop();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& keyFile() const { return keyFile_; }
    const std::string& controlPath() const { return controlPath_; }
    int refCount() const;
    std::optional<int> forwardPort() const;

private:
    std::vector<std::string> controlCommand(const std::string& operation,
                                            const std::vector<std::string>& extra = {}) const;
    std::optional<int> runControlCommand(const std::vector<std::string>& arguments, double wait) const;

    std::string host_;
    int port_;
    std::string user_;
    std::string keyFile_;
    std::string controlPath_;
    int refCount_ = 0; // guarded by the registry lock
    std::optional<int> forwardPort_;
    int forwardUsers_ = 0;
    mutable std::mutex forwardLock_;
};

} // namespace qarvo
