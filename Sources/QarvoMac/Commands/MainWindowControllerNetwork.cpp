// Dial-up and VPN services brought up for a host before its connection, and the VPN stopped again
// when the window started it.
#include "Dialogs/RCDialogController.h"
#include "Network/NetworkConnection.h"
#include "Platform/MainThread.h"
#include "Session/FTPError.h"
#include "Session/LogKind.h"
#include "Settings/AppLanguage.h"
#include "Shell/MainWindowController.h"

#include <QPointer>
#include <functional>

namespace qarvo {

namespace {

using Category = NetworkConnection::Category;
using Event = NetworkConnection::Event;
using Failure = NetworkConnection::Failure;

// How long a service may take to come up before the connect gives up.
constexpr double serviceTimeout = 90;

// A message with a service name between two fixed texts, in both languages.
struct NamedMessage {
    const char* japaneseBefore;
    const char* japaneseAfter;
    const char* englishBefore;
    const char* englishAfter;

    std::string operator()(const std::string& name) const {
        return L(japaneseBefore + name + japaneseAfter, englishBefore + name + englishAfter);
    }
};

constexpr NamedMessage dialEntryMissing{
    "電話帳エントリ「", "」が見つかりません。ホストの設定の「ダイアルアップ」を確かめてください。",
    "The phonebook entry \"", "\" was not found. Check the Dialup tab in Host Settings."};
constexpr NamedMessage dialFailed{"ダイアルアップ「", "」で接続できませんでした。", "Could not dial \"",
                                  "\"."};
constexpr NamedMessage vpnMissing{"VPN「",
                                  "」が見つかりません。システムのネットワーク接続を確かめてください。",
                                  "The VPN \"", "\" was not found. Check the system's network connections."};
constexpr NamedMessage vpnFailed{"VPN「", "」に接続できませんでした。", "Could not connect to the VPN \"",
                                 "\"."};
constexpr NamedMessage vpnConnecting{"VPN「", "」に接続しています.", "Connecting to the VPN \"", "\"."};
constexpr NamedMessage vpnDisconnectingNamed{"VPN「", "」を切断しています.", "Disconnecting the VPN \"",
                                             "\"."};

std::string vpnDisconnecting() {
    return L("VPN を切断しています.", "Disconnecting the VPN.");
}

// What differs between bringing up a host's dial-up service and its VPN.
struct ServiceRequest {
    Category category;
    const std::string& entry;
    bool always;
    bool notify;
    const char* questionTemplate;
    const NamedMessage& missing;
    const NamedMessage& failed;
    NetworkConnection::Notice notice;
};

// A notice that writes one info line to the task log for each event.
NetworkConnection::Notice loggingNotice(std::function<void(LogKind, const std::string&)> log,
                                        std::string connecting, std::string disconnecting) {
    return [log = std::move(log), connecting = std::move(connecting),
            disconnecting = std::move(disconnecting)](Event event) {
        log(LogKind::info, event == Event::connecting ? connecting : disconnecting);
    };
}

// Asks on the UI thread, while the connection queue waits, whether to replace the active service.
NetworkConnection::AskReconnect reconnectQuestion(QPointer<MainWindowController> window,
                                                  const char* templateName) {
    return [window, templateName] {
        bool replace = false;
        MainThread::runSync([&] {
            RCDialogController question(templateName);
            replace = question.runModal(window.data()) == "IDOK";
        });
        return replace;
    };
}

// Whether this call started the service; failures become the task log's line.
bool bringUp(QPointer<MainWindowController> window, const ServiceRequest& request, WaitClock& clock) {
    try {
        return NetworkConnection::connect(request.entry, request.category, request.always, request.notify,
                                          serviceTimeout, reconnectQuestion(window, request.questionTemplate),
                                          request.notice, clock);
    } catch (const Failure& failure) {
        if (failure.kind == Failure::Kind::notFound) throw FTPError(request.missing(failure.name));
        throw FTPError(request.failed(request.entry));
    } catch (...) {
        throw FTPError(request.failed(request.entry));
    }
}

} // namespace

void MainWindowController::dialUpForHost(const HostSetting& host) {
    if (host.dialEntry.empty()) return;
    bringUp(this,
            {Category::dialup, host.dialEntry, host.dialupAlways, host.dialupNotify, "rasreconnect_dlg",
             dialEntryMissing, dialFailed,
             loggingNotice(logFunction(), rc.string("IDS_MSGJPN221"), rc.string("IDS_MSGJPN220"))},
            *serviceClock);
}

void MainWindowController::connectVPNForHost(const HostSetting& host) {
    if (host.vpnEntry.empty()) return;
    const QPointer<MainWindowController> window(this);
    const bool started =
        bringUp(window,
                {Category::vpn, host.vpnEntry, host.vpnAlways, host.vpnNotify, "vpnreconnect_dlg", vpnMissing,
                 vpnFailed, loggingNotice(logFunction(), vpnConnecting(host.vpnEntry), vpnDisconnecting())},
                *serviceClock);
    // Posted before the connect's completion, so that step already sees the new value.
    if (started)
        MainThread::runAsync([window, name = host.vpnEntry] {
            if (window) window->startedVPN = name;
        });
}

void MainWindowController::disconnectVPN(const std::string& name) {
    auto active = NetworkConnection::connections();
    std::erase_if(active, [&](const NetworkConnection::Service& service) { return service.name != name; });
    if (active.empty()) return;
    logFromAnyThread(LogKind::info, vpnDisconnectingNamed(name));
    NetworkConnection::disconnectAll(
        active, [](Event) {}, *serviceClock);
}

} // namespace qarvo
