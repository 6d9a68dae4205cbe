#pragma once
// The owner's hooks an FTP session needs beyond every session's: certificate trust, the
// one-time-password step, the gateway's questions for a user name and an account, and the questions
// before an unencrypted login and before unencrypted data on a TLS session.
#include "Session/SessionHooks.h"
#include "Transport/Certificate.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace qarvo {

struct FTPSessionHooks : SessionHooks {
    TrustHandler trustHandler;
    // Replaces the one-time-password step for every PASS: (password, USER reply, security) → text.
    std::function<std::string(const std::string&, const std::string&, int)> passwordTransform;
    std::function<void()> onOTPSequenceLow;
    std::function<std::optional<std::pair<std::string, bool>>()> askUserName;
    std::function<std::optional<std::string>()> askAccount;
    // Asked before a password goes out unencrypted on a host that also allows TLS, because the
    // server did not agree to it; true sends it. Unset counts as no.
    std::function<bool(const std::string& host)> askPlainLogin;
    // Asked when a TLS session's server will not protect the data connections (PBSZ or PROT
    // refused); true lets listings and files travel unencrypted. Unset counts as no.
    std::function<bool(const std::string& host)> askClearData;
};

} // namespace qarvo
