/*
 * Runs the firewall conversation from state to result. configure reads the state, shows it in an
 * alert and acts on the chosen button. Allowing goes through the backend's privileged command and
 * is then confirmed by reading the state again. Blocking, and an allowance that does not show up
 * in time, lead to openFirewallSettings, where the user is told what to change by hand.
 */
#include "HostDialogs/FirewallCommand.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

namespace {

// The signed setting matters only for a program that is not listed; an explicit allowed or blocked
// entry is reported as it is.
std::string stateText(const MacFirewall::Status& status) {
    switch (status.app) {
    case MacFirewall::AppState::allowed:
        return L("許可", "allowed");
    case MacFirewall::AppState::blocked:
        return L("拒否", "blocked");
    case MacFirewall::AppState::notListed:
        break;
    }
    return status.allowSigned
               ? L("未登録 (署名済みのため自動で許可)", "not listed (allowed automatically as signed)")
               : L("未登録 (初めての接続のときに聞かれます)", "not listed (asked on the first connection)");
}

} // namespace

FirewallCommand::FirewallCommand(MainWindowHooks& window, Alerts& alerts, FirewallBackend& backend,
                                 std::string app)
    : window_(window), alerts_(alerts), backend_(backend), app_(std::move(app)) {}

// Depends only on the status passed in and shows nothing itself. With the firewall on, everything
// blocked and this program blocked, the English text ends in "Now: firewall on (block all), Qarvo
// Mac is blocked".
FirewallCommand::Alert FirewallCommand::makeFirewallAlert(const MacFirewall::Status& status) {
    Alert alert;
    alert.message = L("macOS ファイアウォールの FTP の設定", "macOS Firewall FTP Settings");
    alert.informative =
        L("PASV モードを使わないときは、サーバーからのデータ接続を受けられるよう、Qarvo Mac "
          "への接続を許可します "
          "(管理者のパスワードが要ります)。\n\nいまの状態: ファイアウォール " +
              std::string(status.enabled ? "入" : "切") + (status.blockAll ? " (すべて拒否)" : "") +
              "、Qarvo Mac は" + stateText(status),
          "Without PASV mode, allow incoming connections to Qarvo Mac so that the server can open the data "
          "connection (an administrator password is required).\n\nNow: firewall " +
              std::string(status.enabled ? "on" : "off") + (status.blockAll ? " (block all)" : "") +
              ", Qarvo Mac is " + stateText(status));
    // configure acts on the position of the button pressed, so changing this order means changing
    // the comparisons there.
    alert.buttons = {L("許可", "Allow"), L("拒否...", "Block..."), L("キャンセル", "Cancel")};
    return alert;
}

void FirewallCommand::configure() {
    const std::optional<MacFirewall::Status> status = backend_.status(app_);
    if (!status) {
        // With no state there is nothing to allow or block, so the user gets advice and the
        // command ends before any privileged step.
        alerts_.inform(
            L("ファイアウォールの FTP の設定", "Firewall FTP Settings"),
            L("このシステムにはアプリごとのファイアウォールがありません。PASV モードを使わないときは、"
              "システムのファイアウォールでデータ接続のポートを開けてください。",
              "This system has no per-application firewall. Without PASV mode, allow the data "
              "connection ports in the system firewall."),
            window_.window());
        return;
    }
    const Alert alert = makeFirewallAlert(*status);
    const int answer = alerts_.show({.style = Alerts::Style::information,
                                     .message = alert.message,
                                     .informativeText = alert.informative,
                                     .buttons = alert.buttons,
                                     .parent = window_.window()});
    // 0 is the allow button and 1 the block button; any other answer, cancel included, changes
    // nothing. Blocking runs no command and only guides the user to the settings.
    if (answer == 0)
        allow();
    else if (answer == 1)
        openFirewallSettings(
            L("「ファイアウォールオプション」で Qarvo Mac を「外部からの接続をブロック」にしてください。",
              "In Firewall Options, set Qarvo Mac to \"Block incoming connections\"."));
}

// Has three outcomes: an error message when the privileged line fails, a task log entry when the
// new state is confirmed, and manual instructions when it is not.
void FirewallCommand::allow() {
    if (const auto error = backend_.runPrivileged(backend_.command(true, app_))) {
        alerts_.inform(L("ファイアウォールを設定できませんでした.", "Could not configure the firewall.") +
                           "\n\n" + *error,
                       "", window_.window());
        return;
    }
    // A successful exit code is not taken as proof. waitFor returns the last state it read even
    // after the 5 seconds of waitSeconds have run out, so its result must be compared with the
    // wanted state.
    if (backend_.waitFor(MacFirewall::AppState::allowed, app_, waitSeconds) ==
        MacFirewall::AppState::allowed) {
        window_.appendTaskLog(L("macOS ファイアウォールで Qarvo Mac への接続を許可しました.",
                                "The macOS firewall now allows connections to Qarvo Mac."));
        return;
    }
    openFirewallSettings(
        L("「ファイアウォールオプション」で Qarvo Mac を「外部からの接続を許可」にしてください。",
          "In Firewall Options, set Qarvo Mac to \"Allow incoming connections\"."));
}

// The instruction reaches the user either way: as the detail text when no settings could be
// opened, or followed by the hint about the lock when they were. FirewallBackend's own
// openSettings returns false, so the second message needs an override.
void FirewallCommand::openFirewallSettings(const std::string& instruction) {
    if (!backend_.openSettings()) {
        alerts_.inform(L("ファイアウォールの設定を開けません", "There are no firewall settings to open"),
                       instruction, window_.window());
        return;
    }
    alerts_.inform(L("システム設定のファイアウォールを開きました", "Opened the firewall in System Settings"),
                   instruction + L("\n(鍵のアイコンを押して、管理者のパスワードを入れると変えられます)",
                                   "\n(Click the lock and enter an administrator password to make changes.)"),
                   window_.window());
}

} // namespace qarvo
