/*
 * Carries out the parsed command line through the window's callbacks. apply() picks at most one
 * connection route, and the completion passed to connect continues with a mirror or a download
 * once the login has succeeded. Only when such work was requested does the idle polling start that
 * may quit the program. The completions and timers capture this object by pointer, so it must
 * outlive them.
 */
#include "Shell/StartupActions.h"

#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/ModalState.h"
#include "Shell/WebLinks.h"

#include <QString>
#include <cstdlib>

namespace qarvo {

namespace {
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}
} // namespace

StartupActions::StartupActions(Window window, AppSeams seams, const RCResource& script)
    : window_(std::move(window)), seams_(std::move(seams)), script_(script) {}

std::string StartupActions::problemLine(const StartupOptions::Problem& problem) const {
    using Kind = StartupOptions::Problem::Kind;
    switch (problem.kind()) {
    case Kind::noSetName:
        return script_.string("IDS_MSGJPN178");
    case Kind::noIniPath:
        return script_.string("IDS_MSGJPN282");
    case Kind::noMasterPassword:
        return script_.string("IDS_MSGJPN299");
    case Kind::both:
        return script_.string("IDS_MSGJPN179");
    case Kind::passwordFile:
        return script_.string("IDS_PASSWDFILE", {problem.argument()});
    case Kind::unknown:
        // Leaves the switch for the general message below, which names the argument.
        break;
    }
    return script_.string("IDS_MSGJPN180", {problem.argument()});
}

void StartupActions::apply(const StartupOptions& options,
                           const std::optional<StartupOptions::Problem>& problem) {
    if (problem) {
        window_.appendTaskLog(problemLine(*problem));
        return;
    }
    if (options.help) seams_.opener->openURL(WebLinks::documentationURL());
    if (options.transferMode) window_.dispatch(*options.transferMode);
    if (const auto& ini = PortableSettings::iniURL())
        window_.appendTaskLog(script_.string("IDS_MSGJPN283", {ini->string()}));
    // A set name wins over a URL, and either one keeps the connect-on-start dispatch from running.
    if (options.setName) {
        connectToSetName(options);
        return;
    }
    if (options.url) {
        connectToURL(options);
        return;
    }
    // Only the variable's presence counts; an empty value suppresses the dispatch too.
    if (std::getenv(noHostListVariable.c_str())) return;
    if (OptionStore::shared().options.connectOnStart) window_.dispatch("MENU_CONNECT");
}

void StartupActions::connectToSetName(const StartupOptions& options) {
    for (const HostSetting& host : HostStore::shared().allHosts()) {
        // The first host whose name matches without regard to case is used; later duplicates are
        // not reached.
        if (!equalIgnoringCase(host.hostName, *options.setName)) continue;
        window_.connect(host, std::nullopt,
                        [this, options](bool succeeded) { runAfterStartupConnect(options, succeeded); });
        return;
    }
    window_.appendTaskLog(script_.string("IDS_MSGJPN177", {*options.setName}));
}

void StartupActions::connectToURL(const StartupOptions& options) {
    // The default setting is handed in as the base for the host built from the URL.
    std::optional<StartupOptions::URLHost> target =
        StartupOptions::hostFromURL(*options.url, HostStore::shared().defaultSetting);
    if (!target) {
        // The masked form is logged, not the URL as typed, since a URL can carry a password.
        window_.appendTaskLog(script_.string("IDS_MSGJPN180", {StartupOptions::maskedURL(*options.url)}));
        return;
    }
    HostSetting& host = target->setting;
    if (options.kanji) host.kanjiCode = *options.kanji;
    if (options.nameKanji) host.nameKanjiCode = *options.nameKanji;
    // Set in both cases, unlike the two codes above, which keep their value when the option is
    // absent.
    host.kanaCnv = !options.noKana;
    // An anonymous login without a password sends the user's mail address, or the placeholder if
    // none is set.
    if (host.anonymous && target->password.empty()) {
        const std::string& address = OptionStore::shared().options.userMailAdrs;
        target->password = address.empty() ? Options::placeholderMailAddress : address;
    }
    // The completion may run after this function has returned, so it captures a copy taken after
    // the changes above.
    const StartupOptions::URLHost kept = *target;
    window_.connect(host, target->password, [this, kept, options](bool succeeded) {
        downloadStartupURLFile(succeeded, kept, options);
    });
}

// An upload wins if both mirrors are requested. The force option turns the window's question off,
// and without a mirror the program stays open even if quitting was requested.
void StartupActions::runAfterStartupConnect(const StartupOptions& options, bool succeeded) {
    if (!succeeded) return;
    if (options.mirrorUpload)
        window_.mirrorUpload(!options.force);
    else if (options.mirrorDownload)
        window_.mirrorDownload(!options.force);
    else
        return;
    quitWhenIdle(options);
}

// Looks for an exact, case-sensitive name among the shown remote items. If it is missing, that is
// logged and no quit is scheduled, so the message stays readable.
void StartupActions::downloadStartupURLFile(bool succeeded, const StartupOptions::URLHost& target,
                                            const StartupOptions& options) {
    if (!succeeded || !target.fileName) return;
    const std::string& name = *target.fileName;
    for (const FileItem& item : window_.remoteShownItems()) {
        if (item.name != name) continue;
        window_.download({item});
        quitWhenIdle(options);
        return;
    }
    window_.appendTaskLog(L("「" + name + "」がありません.", "\"" + name + "\" was not found."));
}

void StartupActions::quitWhenIdle(const StartupOptions& options) {
    if (!options.quit) return;
    seams_.clock->after(idleCheckInterval, [this] { checkIdle(0); });
}

// An open modal counts as busy. Idle at the first two checks gives counts 1 and 2, and the second
// quits; a busy check in between resets the count to 0, so two idle checks in a row are needed.
void StartupActions::checkIdle(int idleChecks) {
    const bool idle = window_.idle() && ModalState::current() == ModalState::Kind::none;
    idleChecks = idle ? idleChecks + 1 : 0;
    if (idleChecks > 1) {
        window_.quit();
        return;
    }
    seams_.clock->after(idleCheckInterval, [this, idleChecks] { checkIdle(idleChecks); });
}

} // namespace qarvo
