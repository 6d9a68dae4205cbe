#pragma once
// The one error of a remote session: its message is complete and already in the run's language; its
// kind tells callers that must react differently (what a failed connect attempt allows next, a
// refused command and its reply code, a lost connection, a cancel).
#include <cstdint>
#include <exception>
#include <string>

namespace qarvo {

class FTPError : public std::exception {
public:
    enum class Kind {
        general,
        refused,            // the server answered a command with a failure code (`replyCode`)
        connectionLost,     // the control connection is gone
        cancelled,          // the user cancelled while the session waited
        unreachable,        // no server answered: name not found, no connection, no positive greeting
        noTLS,              // the server answered but offers no TLS in the mode tried
        tlsFailed,          // the TLS handshake failed
        certificateRefused, // the server's certificate was not trusted
        loginRefused,       // the server was reached and refused the login
        protocol,           // the server sent something that is not the protocol
        notTheFile,         // a download brought what cannot be the file: more than its size, or
                            // a resume whose server file is smaller than the part or does not
                            // begin with it
        folderLost,         // a reconnection could not reach the folder the session stood in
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
    // A download that stopped short of the file's size: "The data connection ended early (x of y
    // bytes)", x being what the local file holds of it.
    static FTPError endedEarly(std::int64_t held, std::int64_t size);
    // The same message with another kind, for a step that knows what a failure means there.
    FTPError as(Kind kind) const { return FTPError(message_, kind, replyCode_); }

private:
    std::string message_;
    Kind kind_;
    int replyCode_;
};

} // namespace qarvo
