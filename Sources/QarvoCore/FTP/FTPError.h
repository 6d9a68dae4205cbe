#pragma once
// The one error of the FTP engine: its message is complete and already in the run's language.
#include <exception>
#include <string>

namespace qarvo {

class FTPError : public std::exception {
public:
    explicit FTPError(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Not an error of its own: the text the transfer code wraps when a server cannot resume.
    static std::string resumeUnsupported();

private:
    std::string message_;
};

} // namespace qarvo
