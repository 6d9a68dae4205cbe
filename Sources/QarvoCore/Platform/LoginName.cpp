/*
 * Keeps one replaceable lookup function in a static that current() calls. A Substitute moves the
 * installed lookup into itself and puts it back on destruction, so nested ones must end in reverse
 * order of creation.
 */
#include "Platform/LoginName.h"

#include <pwd.h>
#include <unistd.h>

namespace qarvo {

namespace {

std::optional<std::string> fromPasswordDatabase() {
    const passwd* account = ::getpwuid(::getuid());
    if (!account || !account->pw_name || !*account->pw_name) return std::nullopt;
    return std::string(account->pw_name);
}

LoginName::Lookup& installed() {
    static LoginName::Lookup lookup = fromPasswordDatabase;
    return lookup;
}

} // namespace

std::optional<std::string> LoginName::current() {
    return installed()();
}

LoginName::Substitute::Substitute(Lookup lookup) : previous_(std::move(installed())) {
    installed() = std::move(lookup);
}

LoginName::Substitute::~Substitute() {
    installed() = std::move(previous_);
}

} // namespace qarvo
