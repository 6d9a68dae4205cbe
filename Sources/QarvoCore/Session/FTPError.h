#pragma once
// The one error of the FTP engine: its message is complete and already in the run's language; its
// kind tells callers that must react differently (a refused command, a lost connection, a cancel).
#include <exception>
#include <string>

namespace qarvo {

class FTPError : public std::exception {
public:
    enum class Kind {
        general,
        refused,        // the server answered a command with a failure code (`replyCode`)
        connectionLost, // the control connection is gone
        cancelled,      // the user cancelled while the session waited
    };

    explicit FTPError(std::string message, Kind kind = Kind::general, int replyCode = 0)
        : message_(std::move(message)), kind_(kind), replyCode_(replyCode) {}

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    Kind kind() const { return kind_; }
    int replyCode() const { return replyCode_; }

    // Not an error of its own: the text the transfer code wraps when a server cannot resume.
    static std::string resumeUnsupported();
    // The control connection ended under the session: "The server closed the connection".
    static FTPError connectionClosed();

private:
    std::string message_;
    Kind kind_;
    int replyCode_;
};

} // namespace qarvo
