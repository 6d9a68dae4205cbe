#pragma once
// The failures of reading a settings file. The message follows the run's language when it is
// asked for, not when the error is made.
#include <exception>
#include <string>

namespace qarvo {

class SettingsIOError : public std::exception {
public:
    enum class Kind { unreadable, notQarvoSettings, cancelled, corruptSettings, tooDeep };

    explicit SettingsIOError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return message().c_str(); }
    const std::string& message() const;

    friend bool operator==(const SettingsIOError& a, const SettingsIOError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

} // namespace qarvo
