/*
 * Forwards the firewall steps to MacFirewall and hands privileged lines to the stored runner,
 * translating its exit code into a message for the user.
 */
#include "HostDialogs/FirewallBackend.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

std::optional<MacFirewall::Status> FirewallBackend::status(const std::string& app) {
    if (!MacFirewall::isAvailable()) return std::nullopt;
    return MacFirewall::status(app);
}

std::string FirewallBackend::command(bool allow, const std::string& app) {
    return MacFirewall::command(allow, app);
}

MacFirewall::AppState FirewallBackend::waitFor(MacFirewall::AppState wanted, const std::string& app,
                                               double timeoutSeconds) {
    return MacFirewall::waitFor(wanted, app, timeoutSeconds);
}

std::optional<std::string> FirewallBackend::runPrivileged(const std::string& line) {
    // Zero means success and returns no message. A negative code is reported as the command not
    // having run, a positive one as the command's own exit code.
    const int code = runner_.run(line);
    if (code == 0) return std::nullopt;
    if (code < 0)
        return L("管理者の権限で実行できませんでした。",
                 "The command was not run with administrator rights.");
    return L("コマンドが終了コード " + std::to_string(code) + " で終わりました。",
             "The command ended with exit code " + std::to_string(code) + ".");
}

} // namespace qarvo
