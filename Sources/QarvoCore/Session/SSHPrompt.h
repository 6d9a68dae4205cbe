#pragma once
// A question that ssh puts on its terminal, on its way to the user interface. No answer aborts
// the connection.
#include <functional>
#include <optional>
#include <string>

namespace qarvo {

struct SSHPrompt {
    enum class Kind { password, passphrase, hostKey, other };

    Kind kind = Kind::other;
    std::string text;   // the question, or for a host key the lines before it and the question
    bool retry = false; // password only: an earlier password of the same ssh was refused
};

using SSHPromptHandler = std::function<std::optional<std::string>(const SSHPrompt&)>;

} // namespace qarvo
