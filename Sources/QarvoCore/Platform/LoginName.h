#pragma once
// The login name of the account running this program, read from the process's user id, which no
// environment variable can change. Tests stand in a lookup of their own (one that fails, as it does
// for an account the password database does not know) for as long as a Substitute lives.
#include <functional>
#include <optional>
#include <string>

namespace qarvo {

class LoginName {
public:
    using Lookup = std::function<std::optional<std::string>()>;

    // None when the account cannot be read.
    static std::optional<std::string> current();

    class Substitute {
    public:
        explicit Substitute(Lookup lookup);
        ~Substitute();
        Substitute(const Substitute&) = delete;
        Substitute& operator=(const Substitute&) = delete;

    private:
        Lookup previous_;
    };
};

} // namespace qarvo
