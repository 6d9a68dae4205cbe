#pragma once
// The channel ssh's own questions come through: ssh runs the askpass helper (SSH_ASKPASS with
// SSH_ASKPASS_REQUIRE=force), which carries each question to a listening socket in the private
// folder. Only a process of the same user that descends from the ssh child is heard, so nothing a
// server prints on the terminal can pose as one of ssh's questions.
#include "Platform/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qarvo {

class SSHAskpass {
public:
    struct Question {
        std::string hint; // ssh's SSH_ASKPASS_PROMPT ("confirm", "none" or empty)
        std::string text; // the question as ssh words it, with the lines before it
    };

    // Listens on a new socket; throws FTPError when the socket cannot be made.
    SSHAskpass();
    ~SSHAskpass();
    SSHAskpass(const SSHAskpass&) = delete;
    SSHAskpass& operator=(const SSHAskpass&) = delete;

    // The helper ssh runs: qarvo-askpass beside the running executable.
    static std::filesystem::path helperProgram();
    // Environment entries that route ssh's questions here.
    std::vector<std::string> environment() const;
    // The listening descriptor, readable when a question waits.
    int listeningFd() const { return listener_.get(); }
    // Takes one waiting connection: its question when it comes from a descendant of asker,
    // else none (and the connection is dropped). The connection stays open for answer().
    std::optional<Question> take(pid_t asker);
    // Sends the answer to the question taken last, or none (the helper then refuses), and ends
    // that connection.
    void answer(const std::optional<std::string>& text);

    // True when ancestor is process's parent, or its parent's parent, and so on a few levels up.
    static bool descendsFrom(pid_t process, pid_t ancestor);

private:
    std::filesystem::path path_;
    UniqueFd listener_;
    UniqueFd asking_;
};

} // namespace qarvo
