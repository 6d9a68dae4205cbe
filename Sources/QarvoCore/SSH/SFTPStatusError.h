#pragma once
// A STATUS reply where success was expected: the server's code and message. Its text is the
// message, or "SFTP error " and the code when the server sent none.
#include <cstdint>
#include <exception>
#include <string>

namespace qarvo {

class SFTPStatusError : public std::exception {
public:
    SFTPStatusError(std::uint32_t code, std::string message);

    std::uint32_t code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::uint32_t code_;
    std::string message_;
    std::string description_;
};

} // namespace qarvo
