/*
 * Logs in to a jump host through a shared ssh master and gives out the path of the SOCKS socket
 * that master serves. socksPath() has a path to return once open() has succeeded; close(), which
 * the destructor also runs, gives the master back and leaves the path empty.
 */
#include "SSH/SSHTunnel.h"

#include "Platform/StringHelpers.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPromptAnswers.h"
#include "Settings/AppLanguage.h"

#include <string>
#include <utility>

namespace qarvo {

SSHTunnel::SSHTunnel(const HostSetting& setting, const SessionHooks& hooks)
    : setting_(setting), hooks_(hooks) {}

SSHTunnel::~SSHTunnel() {
    close();
}

void SSHTunnel::open() {
    const std::string jumpHost = trimmed(setting_.tunnelHost);
    const int port = setting_.tunnelPort < 1 ? 22 : static_cast<int>(setting_.tunnelPort);
    hooks_.log(LogKind::info,
               L("SSH トンネル: 踏み台 " + jumpHost + " (" + std::to_string(port) + ") に接続しています.",
                 "SSH tunnel: connecting to the jump host " + jumpHost + " (" + std::to_string(port) + ")."));
    std::weak_ptr<int> alive = alive_;
    master_ = login_.run([&](const SSHMaster::LoginWatch& watch) {
        // No password is ever offered to a jump host by itself: every question is the user's.
        return SSHMaster::sharedMaster(
            jumpHost, port, trimmed(setting_.tunnelUser), setting_.tunnelKeyFile, hooks_.timeout,
            [this, alive](const SSHPrompt& prompt) -> std::optional<std::string> {
                // The master may keep this callback longer than the tunnel lives, so the weak
                // pointer is tested before hooks_ is reached through this.
                if (alive.expired()) return std::nullopt;
                return SSHPromptAnswers::fromUser(prompt, hooks_);
            },
            SSHPromptAnswers::logLines(hooks_, alive), watch, true);
    });
    const std::string where = master_->socksPath() + " \u2192 " + jumpHost + ")";
    hooks_.log(LogKind::info, L("SSH トンネルを開きました. (" + where, "SSH tunnel opened. (" + where));
}

void SSHTunnel::close() noexcept {
    if (!master_) return;
    // Emptying the member before the release lets a second close(), such as the destructor's after
    // an explicit one, return at once.
    auto master = std::move(master_);
    master_.reset();
    SSHMaster::release(master);
}

std::string SSHTunnel::socksPath() const {
    return master_ ? master_->socksPath() : std::string();
}

} // namespace qarvo
