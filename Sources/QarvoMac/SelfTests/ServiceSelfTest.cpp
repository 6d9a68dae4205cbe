/*
 * Creates a network service of its own, PPPoE or L2TP, connects the window to an FTP host through
 * it, looks for a marker name in the listing, then takes the service down and removes it. The two
 * entry points differ only in the Profile they fill from variables; after that both follow one
 * path: authorization, clearing leftovers and saving, a poll each second, disconnecting, removal
 * and verdict. The steps follow one another by timers and one background thread, whose closures
 * share ownership of the test. The preferences and the service's ID are obtained early and needed
 * until the end.
 */
#include "SelfTests/ServiceSelfTest.h"

#ifdef QARVO_TEST_MODES

#include "App/AppDelegate.h"
#include "Network/NetworkPreferences.h"
#include "Platform/MainThread.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/WindowWaits.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <thread>

namespace qarvo {

using namespace std::chrono_literals;
using Editor = NetworkServiceEditor;
using Category = NetworkConnection::Category;

namespace {
std::string variableOr(const char* name, const std::string& fallback) {
    return ModeRun::variable(name).value_or(fallback);
}

// The pieces of an account variable ("user:password", a VPN's also ":secret"); none when short.
std::optional<std::vector<std::string>> account(const std::string& variable, std::size_t pieces) {
    const std::optional<std::string> value = ServerValue::secretVariable(variable);
    if (!value) return std::nullopt;
    // Empty pieces are dropped by the split, so "u::s" counts as two and is too short for a VPN
    // account. Pieces beyond the number asked for are kept but do no harm: callers index only the
    // first ones.
    std::vector<std::string> given = ServerValue::pieces(*value);
    if (given.size() < pieces) return std::nullopt;
    return given;
}

// With both TLS forms off and the protocol fixed, the session is plain FTP, which raises no
// question about a certificate or host key. The password isn't part of the host; it is handed over
// at the connect command.
HostSetting ftpHost(const std::string& name, const std::string& address, const std::string& user) {
    HostSetting host;
    host.hostName = name;
    host.hostAdrs = address;
    host.userName = user;
    host.useFTPES = false;
    host.useFTPIS = false;
    host.sshProtocol = HostSetting::protocolFTP;
    return host;
}

// Without a default label, compilers that check switches can point out a new kind. The last kind
// leaves through break, so every path returns a value.
const char* kindName(Editor::Kind kind) {
    switch (kind) {
    case Editor::Kind::modem:
        return "modem";
    case Editor::Kind::pppoe:
        return "pppoe";
    case Editor::Kind::l2tp:
        return "l2tp";
    case Editor::Kind::ipsec:
        return "ipsec";
    case Editor::Kind::ikev2:
        break;
    }
    return "ikev2";
}
} // namespace

// False means this mode wasn't asked for. With the path given the result is true even without an
// account, as start() then reports the lack. One account serves both the PPPoE login and the FTP
// login.
bool ServiceSelfTest::startDialup(ModeRun& run) {
    const std::optional<std::string> path = ModeRun::variable("QARVO_DIALUP_TEST");
    if (!path) return false;
    const auto login = account("QARVO_DIALUP_TEST_ACCOUNT", 2);
    std::optional<Profile> profile;
    if (login) {
        // The name ties things together: the host's dialEntry refers to the service by it, and
        // removeLeftovers finds services of earlier runs by it. After a change, older leftovers
        // would no longer be found.
        const std::string name = "Qarvo Mac 試験 PPPoE";
        Editor::Entry entry;
        entry.name = name;
        entry.kind = Editor::Kind::pppoe;
        entry.device = variableOr("QARVO_DIALUP_TEST_IF", "en0");
        entry.address = variableOr("QARVO_DIALUP_TEST_SERVICE", "qarvotest");
        entry.user = (*login)[0];
        entry.password = (*login)[1];
        HostSetting host =
            ftpHost("ダイアルアップ試験", variableOr("QARVO_DIALUP_TEST_HOST", "10.67.15.1"), (*login)[0]);
        host.dialup = true;
        host.dialupAlways = true;
        host.dialupNotify = false;
        host.dialEntry = name;
        profile = Profile{.category = Category::dialup,
                          .entry = entry,
                          .host = host,
                          .ftpPassword = (*login)[1],
                          .marker = "dialup",
                          .leftoverPause = 0ms,
                          .downPause = 2s,
                          .checksDown = false,
                          .keepService = false,
                          .created = "電話帳エントリを作成 ",
                          .createFailed = "電話帳エントリの作成: ",
                          .listed = "ダイアルアップの一覧に出る",
                          .state = "PPPoE の状態: ",
                          .listing = "ホストの一覧: ",
                          .removed = "電話帳エントリを削除",
                          .removeFailed = "電話帳エントリの削除: "};
    }
    return start(run, *path, profile, "QARVO_DIALUP_TEST_ACCOUNT");
}

bool ServiceSelfTest::startVPN(ModeRun& run) {
    const std::optional<std::string> path = ModeRun::variable("QARVO_VPN_TEST");
    if (!path) return false;
    // Comes before the accounts are looked at, so it also holds for a run that ends early for lack
    // of one.
    PortableSettings::setSaveSuppressed(true);
    const auto login = account("QARVO_VPN_TEST_ACCOUNT", 2);
    // The FTP server and the VPN have separate logins, and both are needed; the VPN's third piece
    // becomes the entry's secret.
    const auto vpnLogin = account("QARVO_VPN_TEST_VPN_ACCOUNT", 3);
    std::optional<Profile> profile;
    if (login && vpnLogin) {
        const std::string name = "Qarvo テスト VPN";
        Editor::Entry entry;
        entry.name = name;
        entry.kind = Editor::Kind::l2tp;
        entry.address = variableOr("QARVO_VPN_TEST_SERVER", "10.211.55.4");
        entry.user = (*vpnLogin)[0];
        entry.password = (*vpnLogin)[1];
        entry.secret = (*vpnLogin)[2];
        HostSetting host =
            ftpHost("VPN 試験", variableOr("QARVO_VPN_TEST_HOST", "192.168.42.1"), (*login)[0]);
        host.vpn = true;
        host.vpnAlways = true;
        host.vpnNotify = false;
        host.vpnEntry = name;
        host.vpnDisconnect = true;
        // Unlike the dial-up profile, this one checks that disconnecting the host took the service
        // down by itself. The service can be kept after the run, and a pause follows the removal
        // of leftovers.
        profile = Profile{.category = Category::vpn,
                          .entry = entry,
                          .host = host,
                          .ftpPassword = (*login)[1],
                          .marker = "via-vpn.txt",
                          .leftoverPause = 3s,
                          .downPause = 3s,
                          .checksDown = true,
                          .keepService = ModeRun::variable("QARVO_VPN_TEST_KEEP").has_value(),
                          .created = "VPN を作成 ",
                          .createFailed = "VPN の作成: ",
                          .listed = "VPN の一覧に出る",
                          .state = "VPN の状態: ",
                          .listing = "VPN の中の FTP の一覧: ",
                          .removed = "VPN を削除",
                          .removeFailed = "VPN の削除: "};
    }
    return start(run, *path, profile, "QARVO_VPN_TEST_ACCOUNT, QARVO_VPN_TEST_VPN_ACCOUNT");
}

// Returns true with or without a profile, since either way the run now belongs to this test and
// ends through its own timers.
bool ServiceSelfTest::start(ModeRun& run, const std::string& resultPath, std::optional<Profile> profile,
                            const std::string& missing) {
    // The closure runs after this call has returned, so it copies the path and the message; run is
    // held by reference and must still exist then.
    if (!profile) {
        // No built-in account: the run ends at once with what it lacks.
        run.clock.after(1s, [&run, resultPath, missing] {
            ResultFile result(resultPath);
            result.append("NG 試験のアカウントがない (" + missing + ")");
            result.end();
            run.terminate(ModeRun::Verdict::ng);
        });
        return true;
    }
    auto test = std::make_shared<ServiceSelfTest>(run, resultPath, std::move(*profile));
    // The longest planned waits for the VPN are 1 s here, 3 s after leftovers, 121 s of ticks and
    // 3 s before looking at the service: 128 s, which leaves room below the limit of 200 s.
    run.clock.after(1s, [test] { test->body(); });
    // 120 ticks of a second, the pauses and the stop of the service.
    run.limit(200s, [test] { test->result_.append("NG 時間切れ"); });
    return true;
}

ServiceSelfTest::ServiceSelfTest(ModeRun& run, std::string resultPath, Profile profile)
    : run_(run), result_(std::move(resultPath)), profile_(std::move(profile)) {}

// Only the kinds that are printed with a text show the failure's own message; the other two say
// all by their name.
std::string ServiceSelfTest::describe(const Editor::Failure& failure) {
    switch (failure.kind) {
    case Editor::Failure::Kind::notAuthorized:
        return "notAuthorized";
    case Editor::Failure::Kind::noDevice:
        return "noDevice";
    case Editor::Failure::Kind::noAnswer:
        return "noAnswer(\"" + failure.text + "\")";
    case Editor::Failure::Kind::identifierTaken:
        return "identifierTaken(\"" + failure.text + "\")";
    case Editor::Failure::Kind::failed:
        break;
    }
    return "failed(\"" + failure.text + "\")";
}

// The password and the secret are left out of the text, so the result file doesn't receive them
// from here.
std::string ServiceSelfTest::describe(const std::optional<Editor::Entry>& entry) {
    if (!entry) return "(なし)";
    return "Entry(serviceID: \"" + entry->serviceID.value_or("") + "\", name: \"" + entry->name +
           "\", kind: " + kindName(entry->kind) + ", device: \"" + entry->device + "\", address: \"" +
           entry->address + "\", user: \"" + entry->user + "\", group: \"" + entry->group + "\")";
}

// Matches by ID and not by name, because a leftover that couldn't be removed may carry the same
// name.
bool ServiceSelfTest::listed(std::optional<Category> category) const {
    const std::vector<NetworkConnection::Service> services = NetworkConnection::services(category);
    return std::any_of(services.begin(), services.end(), [this](const NetworkConnection::Service& service) {
        return service.id == serviceID_;
    });
}

// Gives "-" when the service isn't in the list, so the state line always has a value.
std::string ServiceSelfTest::status() const {
    for (const NetworkConnection::Service& service : NetworkConnection::services())
        if (service.id == serviceID_) return service.status;
    return "-";
}

// Authorization comes first because saving and removing both work on these preferences. If it
// fails, nothing has been created yet and the run can end without removing anything.
void ServiceSelfTest::body() {
    try {
        prefs_ = Editor::authorizedPreferences();
    } catch (const Editor::Failure& failure) {
        result_.append("NG 管理者の権限: " + describe(failure));
        run_.terminate(ModeRun::Verdict::ng);
        return;
    }
    result_.append("OK 管理者の権限");
    removeLeftovers();
}

void ServiceSelfTest::removeLeftovers() {
    // Only services carrying the test's own name are touched.
    bool removed = false;
    for (const NetworkConnection::Service& service : NetworkConnection::services()) {
        if (service.name != profile_.entry.name) continue;
        try {
            Editor::remove(service.id, *prefs_, true);
        } catch (const std::exception&) {
            // A leftover that stays only means a second service of the name until the end.
        }
        // Set even when the removal threw, so the pause depends on a leftover having been found,
        // not on its being gone.
        removed = true;
    }
    // Without leftovers the delay is zero, but the saving still goes through the timer, so both
    // cases take the same path.
    run_.clock.after(removed ? profile_.leftoverPause : 0ms, [self = shared_from_this()] {
        try {
            self->serviceID_ = Editor::save(self->profile_.entry, *self->prefs_, true);
        } catch (const Editor::Failure& failure) {
            self->result_.append("NG " + self->profile_.createFailed + describe(failure));
            self->run_.terminate(ModeRun::Verdict::ng);
            return;
        }
        const Profile& profile = self->profile_;
        self->result_.append("OK " + profile.created + self->serviceID_);
        // Reads through fresh preferences instead of the ones used for saving, so the check sees
        // what was really stored. If they can't be opened, loaded stays empty and the check fails.
        const auto reader = Editor::readOnlyPreferences();
        const std::optional<Editor::Entry> loaded =
            reader ? Editor::load(self->serviceID_, reader.get()) : std::nullopt;
        self->result_.check(loaded && loaded->kind == profile.entry.kind &&
                                loaded->address == profile.entry.address &&
                                loaded->user == profile.entry.user,
                            "読み戻し " + describe(loaded));
        self->result_.check(self->listed(profile.category), profile.listed);
        // The completion is empty; tick() finds out the outcome by watching the window.
        CommandHandlers::call(self->run_.app.handlers().connect, profile.host, profile.ftpPassword,
                              CommandHandlers::Completion{});
        self->run_.clock.after(1s, [self] { self->tick(); });
    });
}

// Each call ends in one of three ways: connected, given up, or another call in a second. The
// connection is tested before the limits, so one that comes up on the very last tick still counts.
void ServiceSelfTest::tick() {
    ++ticks_;
    // Taken before finish() disconnects, so the line shows the service as it was when the outcome
    // was decided.
    const std::string state = profile_.state + status();
    MainWindowController& main = run_.main;
    if (WindowWaits::connected(main)) {
        result_.append("OK " + state);
        std::vector<std::string> names;
        for (const FileItem& item : main.remote->items)
            names.push_back(item.name);
        result_.check(std::find(names.begin(), names.end(), profile_.marker) != names.end(),
                      profile_.listing + ResultFile::quoted(names));
        finish();
        return;
    }
    // Gives up at tick 121, or from tick 4 on when there is neither a client nor work under way.
    // Ticks 1 to 3 pass without that second test, since the connect command may not have got going
    // yet.
    if (ticks_ > 120 || (!main.client && ticks_ >= 4 && !main.busy)) {
        result_.append("NG 接続できなかった (" + state + ")");
        finish();
        return;
    }
    run_.clock.after(1s, [self = shared_from_this()] { self->tick(); });
}

namespace {
// The run watches the service itself; nobody is told of its going down.
void stopQuietly(const std::vector<NetworkConnection::Service>& services) {
    NetworkConnection::disconnectAll(services, [](NetworkConnection::Event) {});
}
} // namespace

// Reached after success and after failure alike, so the service is taken down and removed in both
// cases. The task log is copied before the disconnect adds to it.
void ServiceSelfTest::finish() {
    result_.taskDump(run_.main.taskView->toPlainText().toStdString());
    CommandHandlers::call(run_.app.handlers().disconnect);
    // The service goes down on its own time; it is looked at off the UI thread.
    std::thread([self = shared_from_this()] {
        // Sleeping here and not on the UI thread lets the window carry out the disconnect
        // meanwhile.
        std::this_thread::sleep_for(self->profile_.downPause);
        std::vector<NetworkConnection::Service> up;
        for (const NetworkConnection::Service& service : NetworkConnection::connections())
            if (service.id == self->serviceID_) up.push_back(service);
        // When going down isn't being tested, the service is stopped here and the list cleared, so
        // the UI thread finds nothing left to stop.
        if (!self->profile_.checksDown) {
            stopQuietly(up);
            up.clear();
        }
        // Results are written on the UI thread, like the other lines. The check comes before the
        // stop: stopping first would hide a service that the host's disconnect had left up.
        MainThread::runAsync([self, stillUp = !up.empty(), up] {
            if (self->profile_.checksDown) self->result_.check(!stillUp, "ホストの切断で VPN も切れた");
            if (stillUp) stopQuietly(up);
            self->end();
        });
    }).detach();
}

// A kept service skips both the removal and the check of the list.
void ServiceSelfTest::end() {
    if (!profile_.keepService) {
        try {
            Editor::remove(serviceID_, *prefs_, true);
            result_.append("OK " + profile_.removed);
        } catch (const Editor::Failure& failure) {
            result_.append("NG " + profile_.removeFailed + describe(failure));
        }
        // No category is given, so the service must be gone from the whole list and not just from
        // its own kind.
        result_.check(!listed(std::nullopt), "一覧から消えた");
    }
    result_.end();
    // Read last, so that the lines of the removal can still count in the verdict.
    run_.terminate(result_.failed() ? ModeRun::Verdict::ng : ModeRun::Verdict::ok);
}

} // namespace qarvo

#endif
