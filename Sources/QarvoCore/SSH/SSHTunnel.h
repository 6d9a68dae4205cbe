#pragma once
// The jump-host tunnel of an FTP session: the jump host's ssh master serves SOCKS5 on a Unix-domain
// socket in the private folder, so no other local user reaches hosts through it.
#include "SSH/SSHLoginCancel.h"
#include "Session/SessionHooks.h"
#include "Settings/HostSetting.h"

#include <memory>
#include <string>

namespace qarvo {

class SSHMaster;

class SSHTunnel {
public:
    // The setting and hooks are the owner's and outlive the tunnel.
    SSHTunnel(const HostSetting& setting, const SessionHooks& hooks);
    ~SSHTunnel();
    SSHTunnel(const SSHTunnel&) = delete;
    SSHTunnel& operator=(const SSHTunnel&) = delete;

    // Logs in to the jump host, its master started with the SOCKS socket; throws FTPError.
    void open();
    // Gives the forward and the master use back; does nothing when closed.
    void close() noexcept;
    // Any thread: stops a login in progress.
    void cancel() noexcept { login_.cancel(); }

    bool isOpen() const { return master_ != nullptr; }
    // The SOCKS socket's path; empty when closed.
    std::string socksPath() const;

private:
    const HostSetting& setting_;
    const SessionHooks& hooks_;
    SSHLoginCancel login_;
    std::shared_ptr<SSHMaster> master_;
    // Lets the prompt and log callbacks a shared master keeps see that the tunnel is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace qarvo
