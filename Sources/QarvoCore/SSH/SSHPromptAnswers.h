#pragma once
// What ssh logins of a session share: the user's answers to host-key and other questions, and the
// ssh's message lines in the session's log. Both stay silent once the session they belong to is gone
// (a shared master may outlive it).
#include "Session/SSHPrompt.h"
#include "Session/SessionHooks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qarvo::SSHPromptAnswers {

// A new host key is never accepted without the user; other questions are the user's to answer.
std::optional<std::string> fromUser(const SSHPrompt& prompt, const SessionHooks& hooks);
std::function<void(const std::string&)> logLines(const SessionHooks& hooks, std::weak_ptr<int> alive);
SessionHooks::LogFunction log(const SessionHooks& hooks, std::weak_ptr<int> alive);

} // namespace qarvo::SSHPromptAnswers
