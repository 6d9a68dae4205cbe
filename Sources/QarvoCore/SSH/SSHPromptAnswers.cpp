/*
 * Adapts a session's hooks for ssh logins: prompts become user answers, with "no" for a host key
 * when no hook is set, and message lines go to the log.
 */
#include "SSH/SSHPromptAnswers.h"

#include <utility>

namespace qarvo::SSHPromptAnswers {

std::optional<std::string> fromUser(const SSHPrompt& prompt, const SessionHooks& hooks) {
    if (prompt.kind == SSHPrompt::Kind::hostKey)
        return hooks.askSSHHostKey && hooks.askSSHHostKey(prompt.text) ? "yes" : "no";
    return hooks.askSSHText ? hooks.askSSHText(prompt.text) : std::nullopt;
}

std::function<void(const std::string&)> logLines(const SessionHooks& hooks, std::weak_ptr<int> alive) {
    // hooks is captured by reference, so the expired test must come before its use.
    return [&hooks, alive = std::move(alive)](const std::string& line) {
        if (!alive.expired()) hooks.log(LogKind::reply, line);
    };
}

SessionHooks::LogFunction log(const SessionHooks& hooks, std::weak_ptr<int> alive) {
    return [&hooks, alive = std::move(alive)](LogKind kind, const std::string& text) {
        if (!alive.expired()) hooks.log(kind, text);
    };
}

} // namespace qarvo::SSHPromptAnswers
