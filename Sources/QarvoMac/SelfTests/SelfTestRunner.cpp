/*
 * Drives an unattended transfer test against a server named in environment variables. start builds
 * the runner, begin prepares samples and trusted keys and connects, and waitUntil polls on the
 * run's clock until the scenario can go on. Dialogs are answered from the answers table, results
 * gather in log_ and failures_, and finish turns them into the log file and the verdict. Server
 * keys and certificates are accepted for a loopback peer or a pinned fingerprint, both in the
 * window's session and in the separate client that remoteListing opens.
 */
#include "SelfTests/SelfTestRunner.h"

#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Platform/AtomicFile.h"
#include "Platform/Process.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/SelfTestScenario.h"
#include "SelfTests/WindowCapture.h"
#include "SelfTests/WindowWaits.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Transport/SocketAddress.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Binary mode and an explicit length write the bytes unchanged, zero bytes included.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

bool SelfTestRunner::start(ModeRun& run) {
    const std::optional<std::string> out = ModeRun::variable("QARVO_SELFTEST");
    const std::optional<std::string> value = ServerValue::secretVariable("QARVO_SELFTEST_FTP");
    const std::optional<ServerValue> server = value ? ServerValue::exactlyFour(*value) : std::nullopt;
    // Without an output folder and a server value that parses, the launch is not taken over: no
    // hook is set and no timer armed.
    if (!out || !server) return false;
    auto runner = std::make_shared<SelfTestRunner>(run, *out, *server);
    // The dialog hook holds the runner weakly; the last step's closures keep it alive.
    RCDialogController::setAutoAnswer(
        [weak = std::weak_ptr(runner)](const std::string& name, RCDialogController& dialog) {
            const auto runner = weak.lock();
            return runner ? runner->answerDialog(name, dialog) : std::nullopt;
        });
    run.clock.after(0ms, [runner] { runner->begin(); });
    // Fourteen steps of at most a minute each, and the connection.
    run.limit(std::chrono::seconds(600), [runner] {
        runner->check(false, "時間切れ");
        runner->finish();
    });
    return true;
}

std::string SelfTestRunner::folderName(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The remainder keeps the name short: second 1700000123 gives "selftest-123", without padding.
    // Names repeat after 100000 seconds, a little under 28 hours.
    return "selftest-" + std::to_string(seconds % 100000);
}

std::string SelfTestRunner::settingsLine(const HostSetting& host) {
    static const char* const protocols[] = {"自動", "SFTP", "SCP", "FTP"};
    // A value outside 0 to 3 would index past the table, so it is shown as the first entry.
    const std::int64_t protocol = host.sshProtocol >= 0 && host.sshProtocol <= 3 ? host.sshProtocol : 0;
    return std::string("NOTE 方式 ") + protocols[protocol] + " / 暗号化 " +
           (host.useFTPES ? "FTPES" : "なし") + " / 最大同時接続数 " + std::to_string(host.maxThreadCount);
}

HostSetting SelfTestRunner::testHost(const ServerValue& server) {
    HostSetting host;
    host.hostName = "自動試験";
    host.hostAdrs = server.host;
    host.port = server.port;
    host.userName = server.user;
    // The variable's presence decides, not its text. The two encryption flags below are set as
    // opposites, so exactly one of them is on.
    const bool tls = ModeRun::variable("QARVO_SELFTEST_TLS").has_value();
    host.useFTPES = tls;
    host.useNoEncryption = !tls;
    host.useFTPIS = false;
    if (const auto threads = ModeRun::variable("QARVO_SELFTEST_THREADS")) {
        std::int64_t count = 0;
        const char* end = threads->data() + threads->size();
        // The whole text must be a number. "4" gives a count of 4 and turns reuseCmdSkt off; "4x"
        // stops at the x and leaves both fields at their defaults.
        if (const auto read = std::from_chars(threads->data(), end, count);
            !threads->empty() && read.ec == std::errc() && read.ptr == end) {
            host.maxThreadCount = count;
            host.reuseCmdSkt = false;
        }
    }
    // The numbers are the indexes of the table in settingsLine. Text other than "scp" and "auto"
    // selects 1, SFTP.
    if (const auto ssh = ModeRun::variable("QARVO_SELFTEST_SSH"))
        host.sshProtocol = *ssh == "scp" ? 2 : *ssh == "auto" ? 0 : 1;
    return host;
}

bool SelfTestRunner::isLoopbackAddress(const std::string& numericAddress) {
    const auto addresses = SocketAddress::resolve(numericAddress, 0, AF_UNSPEC, true);
    // Exactly one result counts: a text that resolves to several addresses is refused even if one
    // of them is loopback.
    return addresses.size() == 1 && addresses.front().isLoopback();
}

namespace {
// The address in ssh's "The authenticity of host 'name (address)' can't be established.", without
// the brackets and port ssh adds for a port other than 22; empty when the question names none.
std::string questionAddress(const std::string& question) {
    const std::string lead = "The authenticity of host '";
    const std::size_t start = question.find(lead);
    if (start == std::string::npos) return {};
    const std::size_t end = question.find('\'', start + lead.size());
    const std::size_t open = question.rfind(" (", end);
    if (end == std::string::npos || open == std::string::npos || open < start || question[end - 1] != ')')
        return {};
    std::string address = question.substr(open + 2, end - 1 - (open + 2));
    if (address.starts_with("[")) address = address.substr(1, address.find(']') - 1);
    return address;
}

// The fingerprint after "SHA256:" in the text, up to the first character no fingerprint has.
std::string sha256Token(const std::string& text) {
    const std::size_t start = text.find("SHA256:");
    if (start == std::string::npos) return {};
    const std::size_t begin = start + 7;
    std::size_t end = begin;
    // From "256 SHA256:ab+/9 host (ED25519)" this takes "ab+/9" and stops at the space. The cast
    // is needed because isalnum is undefined for negative char values.
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                                 text[end] == '/' || text[end] == '='))
        ++end;
    return text.substr(begin, end - begin);
}

// The key in the text is the pinned one, compared whole ("SHA256:" before the pin is optional).
bool pinnedKey(const std::string& text, const std::optional<std::string>& pin) {
    if (!pin) return false;
    const std::string wanted = pin->starts_with("SHA256:") ? pin->substr(7) : *pin;
    // Without the empty test, a pin of just "SHA256:" would equal the empty token of a text that
    // holds no fingerprint.
    return !wanted.empty() && sha256Token(text) == wanted;
}
} // namespace

bool SelfTestRunner::hostKeyTrusted(const std::string& question, const std::optional<std::string>& pin) {
    // Either proof is enough: the address ssh names in its question, or the pinned fingerprint
    // found in the same text.
    return isLoopbackAddress(questionAddress(question)) || pinnedKey(question, pin);
}

// ssh-keyscan looks the name up itself, so only a host given as a loopback address is sure to be
// this machine.
bool SelfTestRunner::trustedHostKey(const std::string& fingerprintLine) const {
    return isLoopbackAddress(server.host) ||
           pinnedKey(fingerprintLine, ModeRun::variable("QARVO_SELFTEST_PIN"));
}

// local and local2 are built from temporary, and members are initialised in the order of their
// declaration, so temporary has to be declared before them.
SelfTestRunner::SelfTestRunner(ModeRun& run, fs::path out, ServerValue server)
    : run(run), out(std::move(out)), server(std::move(server)),
      temporary(ModeRun::privateFolder("qarvo-selftest-")), local(temporary / "up"),
      local2(temporary / "down"), dirName(folderName(std::chrono::system_clock::now())) {}

void SelfTestRunner::writeSamples() const {
    std::error_code ignored;
    fs::create_directories(out, ignored);
    fs::create_directories(local / "サブ", ignored);
    fs::create_directories(local2, ignored);
    try {
        AtomicFile::write(local / "テキスト.txt", "一行目\nSecond line\n");
    } catch (const std::exception&) {
        // A sample that is missing shows as a failed check.
    }
    // 31 and 256 share no factor, so 256 bytes in a row hold each byte value once, zero and line
    // ends among them. The bytes start 0, 31, 62; at index 9 the product 279 wraps to 23.
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((31 * i) % 256);
    writeBytes(local / "サブ" / "data.bin", data);
    writeBytes(local / "small.dat", std::string(1000, '\7'));
}

void SelfTestRunner::begin() {
    writeSamples();
    // The private file is chosen first, then filled with the trusted keys, and both happen before
    // connect, so that the session can find the keys there.
    ModeRun::usePrivateKnownHosts(temporary / "known_hosts");
    const HostSetting host = testHost(server);
    // The automatic protocol falls back to SSH with the same question, so it trusts the same keys.
    if (ModeRun::variable("QARVO_SELFTEST_SSH")) recordTrustedHostKeys(temporary / "known_hosts");
    // Entered before connect, since the certificate dialog can come up while connecting. The table
    // belongs to the runner, so capturing this avoids the ownership cycle that a shared pointer
    // would make.
    answers["certerr_dlg"] = [this](RCDialogController& dialog) {
        return certificateAccepted(dialog) ? std::string("IDYES") : std::string("IDCANCEL");
    };
    log_.push_back(settingsLine(host));
    run.main.setLocalDirectory(local);
    CommandHandlers::call(run.app.handlers().connect, host, server.password, CommandHandlers::Completion{});
    // connect gets an empty completion, so the connection is noticed by polling the window. The
    // scenario starts from here; after 30 s without a connection the run finishes as failed.
    waitUntil([this] { return WindowWaits::connected(run.main); },
              [self = shared_from_this()] { SelfTestScenario::start(self); }, 30s, "接続");
}

void SelfTestRunner::check(bool ok, const std::string& label) {
    log_.push_back((ok ? "PASS " : "FAIL ") + label);
    // This count, not the log text, decides the verdict in finish.
    if (!ok) ++failures_;
}

void SelfTestRunner::pass(const std::string& label) {
    check(true, label);
}

void SelfTestRunner::note(const std::string& line) {
    log_.push_back(line);
}

void SelfTestRunner::waitUntil(Condition condition, Continuation continuation, std::chrono::seconds timeout,
                               const std::string& label) {
    pollUntil(std::move(condition), std::move(continuation), std::chrono::steady_clock::now(), timeout,
              label);
}

void SelfTestRunner::pollUntil(Condition condition, Continuation continuation,
                               std::chrono::steady_clock::time_point start, std::chrono::seconds timeout,
                               std::string label) {
    // Tested before the time limit, so a condition that came true since the last tick still passes
    // even when the time is up.
    if (condition()) {
        continuation();
        return;
    }
    if (std::chrono::steady_clock::now() - start > timeout) {
        log_.push_back("FAIL 時間切れ: " + label);
        ++failures_;
        finish();
        return;
    }
    // start is passed on unchanged, so the limit counts from waitUntil and not from the last tick;
    // a 30 s wait fails at the first tick past 30 s. The closure's shared pointer keeps the runner
    // alive between ticks.
    run.clock.after(200ms,
                    [self = shared_from_this(), condition = std::move(condition),
                     continuation = std::move(continuation), start, timeout, label = std::move(label)] {
                        self->pollUntil(condition, continuation, start, timeout, label);
                    });
}

bool SelfTestRunner::isIdle() const {
    return WindowWaits::idle(run.main);
}

void SelfTestRunner::selectItems(const std::vector<std::string>& names, bool remote) {
    FileListPane& pane = remote ? *run.main.remote : *run.main.local;
    std::vector<int> rows;
    // Names the pane does not hold are skipped without a failure, so the selection may be smaller
    // than the list or empty. The rows come out in pane order, whatever the order of the names.
    for (std::size_t row = 0; row < pane.items.size(); ++row)
        if (std::find(names.begin(), names.end(), pane.items[row].name) != names.end())
            rows.push_back(static_cast<int>(row));
    pane.selectRows(rows);
    run.main.activeRemote = remote;
}

// Only a peer on this machine, or the one whose fingerprint the tester pinned, is trusted.
bool SelfTestRunner::trustedCertificate(const std::string& sha256Hex, bool loopbackPeer) const {
    const std::optional<std::string> pin = ModeRun::variable("QARVO_SELFTEST_PIN");
    // The variable also serves for ssh keys, but here it must be a hex digest; a pin in ssh's
    // "SHA256:" form matches no certificate.
    return loopbackPeer || (pin && sameFingerprint(*pin, sha256Hex));
}

void SelfTestRunner::recordTrustedHostKeys(const fs::path& knownHosts) const {
    const Process::Result scan =
        Process::run({"ssh-keyscan", "-p", std::to_string(server.port), server.host});
    const fs::path scanned = temporary / "scanned_keys";
    // The unnamed stream is closed at the end of this statement, so the keys are on disk before
    // ssh-keygen reads them.
    std::ofstream(scanned) << scan.output;
    // One fingerprint line ("256 SHA256:… host (ED25519)") per key line, in the same order.
    const Process::Result prints = Process::run({"ssh-keygen", "-l", "-f", scanned.string()});
    std::istringstream keys(scan.output), fingerprints(prints.output);
    std::ofstream trusted(knownHosts, std::ios::app);
    for (std::string key, fingerprint; std::getline(keys, key);) {
        // The order of these tests keeps keys and fingerprints paired: an empty or "#" line is
        // skipped before a fingerprint is taken. For a comment, key A and key B, the first
        // fingerprint goes to A and the second to B. Keys left without a fingerprint are not
        // trusted.
        if (key.empty() || key.starts_with("#") || !std::getline(fingerprints, fingerprint)) continue;
        if (trustedHostKey(fingerprint)) trusted << key << "\n";
    }
}

bool SelfTestRunner::sameFingerprint(const std::string& pin, const std::string& sha256Hex) {
    // A pin may be pasted as openssl prints it: upper or lower case, with or without colons.
    const auto normal = [](const std::string& text) {
        std::string hex;
        for (const unsigned char c : text)
            if (c != ':') hex += static_cast<char>(std::tolower(c));
        return hex;
    };
    const std::string wanted = normal(pin);
    // A SHA-256 digest has 32 bytes, hence 64 hex digits once the colons are gone. "AB:cd" becomes
    // "abcd" and is refused as too short, and an empty pin cannot match an empty fingerprint.
    return wanted.size() == 64 && std::all_of(wanted.begin(), wanted.end(), ::isxdigit) &&
           wanted == normal(sha256Hex);
}

// The connection reached a loopback address with nothing in between: through a proxy or a tunnel
// the address reached is the proxy's, whatever the server is.
bool SelfTestRunner::certificateAccepted(RCDialogController& dialog) const {
    // A property the dialog does not carry reads as an empty string, which sameFingerprint does
    // not match.
    const std::string fingerprint =
        dialog.property(MainWindowController::certificateFingerprintProperty).toString().toStdString();
    const std::string peer =
        dialog.property(MainWindowController::certificatePeerProperty).toString().toStdString();
    const std::shared_ptr<FTPClient>& session = run.main.client;
    // Without a session direct is false, so a loopback peer does not count and the pin alone can
    // accept the certificate.
    const bool direct =
        session && session->firewallType() == FirewallType::none && !session->setting.usesTunnel();
    return trustedCertificate(fingerprint, direct && isLoopbackAddress(peer));
}

// Lists a folder over a connection of its own, so a check does not depend on what the window's
// pane shows. An empty result stands for a failure as well as for an empty folder.
std::vector<FileItem> SelfTestRunner::remoteListing(const std::string& path, bool useMLSD) const {
    HostSetting host;
    host.hostAdrs = server.host;
    host.port = server.port;
    host.userName = server.user;
    const HostSetting session = testHost(server);
    host.useNoEncryption = session.useNoEncryption;
    host.useFTPES = session.useFTPES;
    host.useFTPIS = false;
    host.useMLSD = useMLSD;
    // SFTP is used here whichever ssh protocol the window's session was told to use.
    if (ModeRun::variable("QARVO_SELFTEST_SSH")) host.sshProtocol = HostSetting::protocolSFTP;
    FTPClient client(host);
    // Set before connect, during which the certificate has to be judged. The handler refers to the
    // local client and so must not outlive this call. The chain is tested for being empty before
    // front() is used.
    client.trustHandler = [this, &client](const std::string&, const std::string&,
                                          const std::vector<Certificate>& chain,
                                          const std::optional<SocketAddress>& peer) {
        const bool direct = client.firewallType() == FirewallType::none && !client.setting.usesTunnel();
        return !chain.empty() &&
               trustedCertificate(chain.front().sha256Hex(), direct && peer && peer->isLoopback());
    };
    client.askSSHHostKey = [](const std::string& question) {
        return hostKeyTrusted(question, ModeRun::variable("QARVO_SELFTEST_PIN"));
    };
    try {
        client.connect(server.password);
        client.changeDirectory(path);
        std::vector<FileItem> items = client.list(true);
        client.disconnect();
        return items;
    } catch (const std::exception&) {
        client.disconnect();
        return {};
    }
}

void SelfTestRunner::remoteTree(const std::string& path, const std::string& prefix,
                                std::set<std::string>& paths) const {
    for (const FileItem& item : remoteListing(path, true)) {
        // Following "." or ".." would make the recursion run in circles.
        if (item.name == "." || item.name == "..") continue;
        const std::string relative = prefix.empty() ? item.name : prefix + "/" + item.name;
        paths.insert(relative);
        // Goes down with the full path for the server and the relative one for the set: "サブ" is
        // followed by "サブ/data.bin". Each folder costs one more connection, and one that cannot be
        // listed leaves just its own name.
        if (item.isDirectory) remoteTree(path + "/" + item.name, relative, paths);
    }
}

std::set<std::string> SelfTestRunner::localTree(const fs::path& folder) {
    std::set<std::string> paths;
    std::error_code error;
    // A folder that cannot be opened gives an empty set. The paths are relative and use "/", the
    // form remoteTree builds, so the two sets can be compared directly.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        paths.insert(fs::relative(entry->path(), folder, error).generic_string());
    return paths;
}

std::optional<std::string> SelfTestRunner::answerDialog(const std::string& name, RCDialogController& dialog) {
    ++shot_;
    char number[12]; // room for any int, so nothing is cut
    // Numbers the pictures in the order the dialogs came, for example "dlg01_certerr_dlg.png". The
    // picture is taken before an answer is looked up, so dialogs without an entry are pictured
    // too.
    std::snprintf(number, sizeof number, "%02d", shot_);
    WindowCapture::unshown(dialog.view(), out / ("dlg" + std::string(number) + "_" + name + ".png"));
    if (const auto answer = answers.find(name); answer != answers.end()) return answer->second(dialog);
    // An unexpected dialog is noted and cancelled so that the run goes on; the note alone does not
    // raise failures_.
    note("NOTE 想定外のダイアログ " + name + " → IDCANCEL");
    return "IDCANCEL";
}

void SelfTestRunner::finish() {
    // A wait that timed out and the run's overall limit can both end up here; the first call
    // writes the result and later ones do nothing.
    if (finished_) return;
    finished_ = true;
    WindowCapture::window(&run.main, out / "final.png");
    log_.push_back(failures_ == 0 ? "ALL PASS" : "FAILURES: " + std::to_string(failures_));
    log_.push_back("---- タスクウインドウ ----");
    log_.push_back(run.main.taskView->toPlainText().toStdString());
    std::string text;
    for (std::size_t i = 0; i < log_.size(); ++i)
        text += (i ? "\n" : "") + log_[i];
    // The log goes to out, which writeSamples created, and not to the temporary folder removed
    // next. Both steps come before terminate, which ends the run.
    ResultFile::write(out / "selftest.log", text);
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    run.terminate(failures_ == 0 ? ModeRun::Verdict::ok : ModeRun::Verdict::fail);
}

} // namespace qarvo
