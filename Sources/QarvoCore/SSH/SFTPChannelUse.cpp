#include "SSH/SFTPChannelUse.h"

#include "SSH/SFTPSession.h"
#include "SSH/SSHRemote.h"

namespace qarvo {

std::optional<SFTPChannelUse> SFTPChannelUse::open(SSHRemote& remote) {
    auto channel = remote.sftpChannel();
    if (!channel) return std::nullopt;
    return SFTPChannelUse(remote, std::move(channel));
}

void SFTPChannelUse::run(const std::function<void(SFTPSession&)>& work) {
    try {
        work(*channel_);
    } catch (...) {
        // Cancelling ends the channel the same way a user's cancel does; the session reopens it.
        if (!channel_->usable()) remote_->cancel();
        throw;
    }
}

} // namespace qarvo
