#pragma once
// What the owner of a session hands every kind of session: where log lines go, the time-out, the
// questions put to the user during a login, and the text codes of ASCII transfers. Sessions read
// these at the time of use, so the owner may set them after the session was made.
#include "Session/LogKind.h"
#include "Settings/KanjiCode.h"

#include <functional>
#include <optional>
#include <string>

namespace qarvo {

struct SessionHooks {
    using LogFunction = std::function<void(LogKind, const std::string&)>;

    LogFunction log = [](LogKind, const std::string&) {};
    // Seconds every socket and ssh of the session gets when it is connected.
    double timeout = 90;
    // The argument is the retry flag; none abandons the login.
    std::function<std::optional<std::string>(bool)> askPassword;
    std::function<std::optional<std::string>(const std::string&)> askSSHText;
    std::function<bool(const std::string&)> askSSHHostKey;
    // Text codes of ASCII transfers, set by the owner.
    KanjiCode hostTextCode = KanjiCode::noConversion;
    KanjiCode localTextCode = KanjiCode::sjis;
    bool textKanaCnv = true;
    // ASCII uploads end at the local file's first Ctrl-Z (the options' Remove EOF).
    bool removeEOF = false;
};

} // namespace qarvo
