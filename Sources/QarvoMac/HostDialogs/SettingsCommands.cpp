/*
 * Runs each settings command from start to finish in one call, with its questions asked in modal
 * dialogs and file panels; a cancelled file panel ends the command. Hosts and options live in the
 * two stores of env_, while passwords sit in the keychain, where the master password has an
 * account of its own. verifyMasterPassword stands in front of changing that password and of both
 * exports. Loading and clearing drop a live connection before they touch the stores.
 */
#include "HostDialogs/SettingsCommands.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"
#include "Settings/AppLanguage.h"
#include "Settings/Keychain.h"
#include "SettingsFiles/FileZillaExport.h"
#include "SettingsFiles/PortableSettings.h"
#include "SettingsFiles/SettingsIO.h"
#include "SettingsFiles/WSFTPImport.h"
#include "SettingsFiles/WinSCPExport.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace qarvo {

namespace {

std::string string(const std::string& id) {
    return RCResource::shared().string(id);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives none; an empty file
// gives an empty string, because inserting nothing marks `bytes` as failed and not `in`.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

std::string systemErrorText(const std::system_error& error) {
    return error.code().message();
}

} // namespace

const std::vector<std::string>& SettingsCommands::clearedDefaultsKeys() {
    static const std::vector<std::string> keys = {"TrustedCertificates", "MainWindowFrame",
                                                  "MainWindowMaximized", "QuickHistory", "LastHostID"};
    return keys;
}

SettingsCommands::SettingsCommands(MainWindowHooks& window, const DialogEnvironment& environment)
    : window_(window), env_(environment) {}

// A missing entry and an empty one read alike, so both count as no master password in the callers'
// empty() tests.
std::string SettingsCommands::masterPassword() const {
    return Keychain::password(PortableSettings::masterPasswordAccount).value_or("");
}

// None means the dialog was cancelled; OK on an empty field gives an empty string. Callers depend
// on the difference, since an empty entry is still an answer to compare.
std::optional<std::string> SettingsCommands::askPassword(const std::string& templateName) {
    RCDialogController dialog(templateName);
    if (dialog.runModal(window_.window()) != "IDOK") return std::nullopt;
    return dialog.view()->text("INP_INPSTR");
}

void SettingsCommands::alert(const std::string& message) {
    env_.seams.alerts->inform(message, "", window_.window());
}

bool SettingsCommands::verifyMasterPassword() {
    const std::string stored = masterPassword();
    if (stored.empty()) return true;
    // A wrong entry shows the alert and asks again, so the loop ends with a match or a cancel.
    for (;;) {
        const std::optional<std::string> typed = askPassword("masterpasswd_dlg");
        if (!typed) return false;
        if (*typed == stored) return true;
        alert(string("IDS_MASTER_PASSWORD_INCORRECT"));
    }
}

std::optional<std::filesystem::path> SettingsCommands::openPanel(const std::string& title,
                                                                 const std::string& filter) {
    return env_.seams.files->openFile(
        {.title = title, .directory = {}, .suggestedName = {}, .filter = filter, .parent = window_.window()});
}

std::optional<std::filesystem::path>
SettingsCommands::savePanel(const std::string& title, const std::string& name, const std::string& filter) {
    return env_.seams.files->saveFile({.title = title,
                                       .directory = {},
                                       .suggestedName = name,
                                       .filter = filter,
                                       .parent = window_.window()});
}

// Mode 0600 lets the owner alone read and write the file. The result tells the caller whether to
// go on: saveSettingsFile skips its log line after a failure, which has already been shown here.
bool SettingsCommands::writePrivateFile(const std::filesystem::path& file, const std::string& data) {
    try {
        AtomicFile::write(file, data, 0600);
        return true;
    } catch (const std::system_error& error) {
        alert(systemErrorText(error));
        return false;
    }
}

void SettingsCommands::disconnectIfConnected() {
    if (window_.isConnected()) window_.disconnect();
}

// ---- save and load

void SettingsCommands::saveSettingsFile() {
    window_.saveWindowState();
    const auto file = savePanel(string("IDS_SAVE_SETTING"), "qarvo.ini", "Settings (*.ini)");
    if (!file) return;
    const std::string data = SettingsIO::exportIni(env_.hostStore, env_.optionStore, masterPassword());
    if (!writePrivateFile(*file, data)) return;
    // Reached after a successful write, so this log line about a save without a master password
    // does not appear for a failed one.
    if (masterPassword().empty()) window_.appendTaskLog(string("IDS_MSGJPN300"));
}

void SettingsCommands::loadSettingsFile() {
    const auto file = openPanel(string("IDS_LOAD_SETTING"), "Settings (*.ini *.reg)");
    if (!file) return;
    // The importer calls this when it needs the file's master password; a cancelled dialog hands
    // it none. The number it passes is not used.
    const SettingsIO::MasterPasswordPrompt prompt = [this](int) { return askPassword("masterpasswd_dlg"); };
    ImportedSettings settings;
    try {
        settings = SettingsIO::importSettingsFrom(*file, true, prompt);
    } catch (const SettingsIOError& error) {
        // Leaving here keeps the connection, the stores and the display as they were, because
        // nothing has been applied yet.
        alert(error.message());
        return;
    }
    // Has to come before the apply step: it may put the user's own viewers back into
    // settings.options, and the settings are moved away below.
    confirmViewerChanges(settings.options);
    disconnectIfConnected();
    SettingsIO::applyWithKeychain(std::move(settings), env_.hostStore, env_.optionStore, true);
    window_.applyDisplayOptions();
    window_.refreshLocalList();
    // Counted in the store after the settings were applied, so it is the number of hosts the user
    // now has.
    const std::string count = std::to_string(env_.hostStore.allHosts().size());
    window_.appendTaskLog(L("設定をファイルから復元しました. (" + count + " ホスト)",
                            "Settings restored from the file. (" + count + " hosts)"));
}

void SettingsCommands::confirmViewerChanges(Options& loaded) {
    // Programs are compared place by place, so a known program moved to another place counts as a
    // change. With "a", "b" here and "a", "c" in the file, just "c" is listed. A file that changes
    // nothing, or that merely empties entries, raises no question.
    const std::vector<std::string>& mine = env_.optionStore.options.viewerName;
    std::string programs;
    for (std::size_t index = 0; index < loaded.viewerName.size(); ++index) {
        const std::string& program = loaded.viewerName[index];
        // An emptied entry falls back to the desktop's own opener, which the file cannot choose.
        if (!program.empty() && (index >= mine.size() || program != mine[index])) programs += program + "\n";
    }
    if (programs.empty()) return;
    Alerts::Request request;
    request.style = Alerts::Style::warning;
    request.message = L("設定ファイルはファイルを表示するプログラムを変えます",
                        "The settings file changes the programs that view files");
    request.informativeText =
        programs + L("\nダウンロードしたファイルをこれらのプログラムで開くようにしますか?",
                     "\nOpen downloaded files with these programs from now on?");
    request.buttons = {L("これらを使う", "Use These Programs"), L("今のままにする", "Keep Mine")};
    request.parent = window_.window();
    // Button 0 accepts. Any other answer puts the whole list back, including entries that were the
    // same or emptied.
    if (env_.seams.alerts->show(request) != 0) loaded.viewerName = mine;
}

void SettingsCommands::importWSFTPFile() {
    const auto file =
        openPanel(L("WS_FTP.INI を選んでください", "Choose WS_FTP.INI"), "WS_FTP (*.ini *.INI)");
    if (!file) return;
    const std::optional<std::string> data = readWholeFile(*file);
    if (!data) {
        alert(SettingsIOError(SettingsIOError::Kind::unreadable).message());
        return;
    }
    SettingsIO::WSFTPSites sites =
        SettingsIO::importWSFTP(*data, env_.hostStore.defaultSetting, env_.optionStore.options.userMailAdrs);
    const std::string count = std::to_string(sites.nodes.size());
    // The imported hosts go after the existing ones, which stay in place.
    env_.hostStore.nodes.insert(env_.hostStore.nodes.end(), sites.nodes.begin(), sites.nodes.end());
    // Sites without a password get no keychain entry.
    for (const auto& [account, password] : sites.passwords)
        if (!password.empty()) Keychain::setPassword(password, account);
    env_.hostStore.save();
    window_.appendTaskLog(L("WS_FTP から " + count + " 件のホストを取り込みました.",
                            "Imported " + count + " hosts from WS_FTP."));
}

// ---- master password

void SettingsCommands::changeMasterPassword() {
    // The current password must be given before a new one is asked for. A cancel in any of the
    // three dialogs, or two entries that differ, leaves the stored password as it was.
    if (!verifyMasterPassword()) return;
    const std::optional<std::string> first = askPassword("newmasterpasswd_dlg");
    if (!first) return;
    const std::optional<std::string> second = askPassword("newmasterpasswd_dlg");
    if (!second) return;
    if (*first != *second) {
        alert(string("IDS_PASSWORD_ISNOT_IDENTICAL"));
        return;
    }
    // In portable mode this also rewrites the settings file with the new password.
    Keychain::setPassword(*first, PortableSettings::masterPasswordAccount);
    window_.appendTaskLog(string("IDS_MSGJPN303"));
}

// ---- exports

bool SettingsCommands::askIncludePasswords() {
    // The default button leaves the passwords out.
    const int answer = env_.seams.alerts->show(
        {.style = Alerts::Style::warning,
         .message = L("パスワードも書き出しますか?", "Include the passwords in the export?"),
         .informativeText = L("書き出したファイルのパスワードは、ファイルを読める人なら誰でも取り出せます。",
                              "Anyone who can read the exported file can recover the passwords in it."),
         .buttons = {L("パスワードなしで書き出す", "Without Passwords"),
                     L("パスワードも書き出す", "Include Passwords")},
         .parent = window_.window()});
    // Index 1 is the second button, "Include Passwords"; any other answer leaves them out. Either
    // way the export goes on, as this question has no cancel.
    if (answer != 1) return false;
    env_.seams.alerts->inform(
        L("パスワードを書き出します", "The passwords will be exported"),
        L("書き出したファイルは他の人に渡さず、使い終わったら削除してください。",
          "Keep the exported file to yourself and delete it once it has been imported."),
        window_.window(), Alerts::Style::warning);
    return true;
}

void SettingsCommands::exportFileZillaFile() {
    if (!verifyMasterPassword()) return;
    const auto file = savePanel("", "FileZilla.xml", "FileZilla (*.xml)");
    if (!file) return;
    const bool includePasswords = askIncludePasswords();
    // Looks a password up by host id when the exporter asks for it; a host without one gives an
    // empty string. The separate includePasswords flag carries the user's choice.
    const SettingsIO::PasswordSource password = [](const HostSetting& host) {
        return Keychain::password(host.id).value_or("");
    };
    writePrivateFile(*file, SettingsIO::fileZillaXML(env_.hostStore.nodes, password,
                                                     SettingsIO::standardBias(), includePasswords));
}

void SettingsCommands::exportWinSCPFile() {
    if (!verifyMasterPassword()) return;
    const auto file = savePanel("", "WinSCP.ini", "WinSCP (*.ini)");
    if (!file) return;
    const bool includePasswords = askIncludePasswords();
    const SettingsIO::PasswordSource password = [](const HostSetting& host) {
        return Keychain::password(host.id).value_or("");
    };
    // Unlike the FileZilla export, this one gives the path to the exporter, which works on the
    // file itself. Its errors therefore have to be caught here, as writePrivateFile is not
    // involved.
    try {
        SettingsIO::appendWinSCPIni(*file, env_.hostStore.nodes, password, env_.optionStore.options,
                                    includePasswords);
    } catch (const std::system_error& error) {
        alert(systemErrorText(error));
    }
}

// ---- clear all

void SettingsCommands::clearAllSettings() {
    RCDialogController confirm("reginit_dlg");
    if (confirm.runModal(window_.window()) != "IDOK") return;
    // The connection is closed while its host and options still exist; the stores, the master
    // password and the listed defaults are then removed, and quitting comes last so that all of
    // this is done by then.
    disconnectIfConnected();
    SettingsIO::clearAll(env_.hostStore, env_.optionStore);
    Keychain::remove(PortableSettings::masterPasswordAccount);
    for (const std::string& key : clearedDefaultsKeys())
        UserDefaults::shared().remove(key);
    window_.terminate();
}

} // namespace qarvo
