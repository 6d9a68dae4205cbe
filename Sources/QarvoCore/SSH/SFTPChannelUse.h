#pragma once
// One operation's hold on a session's SFTP channel. The channel is taken once, so a cancel from
// another thread cannot pull it away mid-operation; when the operation leaves the channel unable
// to read another frame (a framing error, a closed pipe), the channel is retired from the session
// so that the next operation opens a fresh one.
#include <functional>
#include <memory>
#include <optional>

namespace qarvo {

class SFTPSession;
class SSHRemote;

class SFTPChannelUse {
public:
    // None when the session has no SFTP channel (SCP mode).
    static std::optional<SFTPChannelUse> open(SSHRemote& remote);

    void run(const std::function<void(SFTPSession&)>& work);
    SFTPSession& channel() const { return *channel_; }

private:
    SFTPChannelUse(SSHRemote& remote, std::shared_ptr<SFTPSession> channel)
        : remote_(&remote), channel_(std::move(channel)) {}

    SSHRemote* remote_;
    std::shared_ptr<SFTPSession> channel_;
};

} // namespace qarvo
