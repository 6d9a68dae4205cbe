#pragma once
// The end-to-end self-test's runner: sample files in a private temporary folder, the connection to
// the test server through the window's connect command, waits that poll the window, checks that
// write PASS and FAIL lines, sessions of its own that list what the server holds, dialogs answered
// (and pictured) without being shown, and the log written once at the end.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ServerValue.h"
#include "Settings/HostSetting.h"
#include "Text/FileItem.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;
class RCDialogController;

class SelfTestRunner : public std::enable_shared_from_this<SelfTestRunner> {
public:
    using Answer = std::function<std::string(RCDialogController&)>;
    using Condition = std::function<bool()>;
    using Continuation = std::function<void()>;

    static bool start(ModeRun& run);

    // "selftest-" and the seconds since 1970 modulo 100000.
    static std::string folderName(std::chrono::system_clock::time_point now);
    // The settings line: protocol, encryption and the most connections at once.
    static std::string settingsLine(const HostSetting& host);
    // The host as the variables ask for it (encryption, threads, SSH protocol).
    static HostSetting testHost(const ServerValue& server);
    // A peer on this machine, whose certificate or host key needs no pin: the address the
    // connection itself reached (numeric text) is a loopback one. A name is never taken for it.
    static bool isLoopbackAddress(const std::string& numericAddress);
    // Whether a certificate's SHA-256 (hex) is the one pinned, however the pin is written.
    static bool sameFingerprint(const std::string& pin, const std::string& sha256Hex);
    // Whether ssh's question about a host key may be answered yes: the address ssh connected to,
    // as the question names it, is a loopback one (a connection through a proxy names none), or
    // the key's "SHA256:" fingerprint is the whole pin.
    static bool hostKeyTrusted(const std::string& question, const std::optional<std::string>& pin);

    SelfTestRunner(ModeRun& run, std::filesystem::path out, ServerValue server);

    ModeRun& run;
    const std::filesystem::path out;
    const ServerValue server;
    const std::filesystem::path temporary, local, local2;
    const std::string dirName;
    std::map<std::string, Answer> answers;

    void begin();
    void check(bool ok, const std::string& label);
    void pass(const std::string& label);
    void note(const std::string& line);
    void waitUntil(Condition condition, Continuation continuation, std::chrono::seconds timeout,
                   const std::string& label);
    bool isIdle() const;
    void selectItems(const std::vector<std::string>& names, bool remote);
    std::vector<FileItem> remoteListing(const std::string& path, bool useMLSD) const;
    void remoteTree(const std::string& path, const std::string& prefix, std::set<std::string>& paths) const;
    static std::set<std::string> localTree(const std::filesystem::path& folder);
    std::optional<std::string> answerDialog(const std::string& name, RCDialogController& dialog);
    // Whether the certificate the dialog shows may be accepted: a loopback peer, or the pinned one.
    bool certificateAccepted(RCDialogController& dialog) const;
    void finish();

private:
    void writeSamples() const;
    void pollUntil(Condition condition, Continuation continuation,
                   std::chrono::steady_clock::time_point start, std::chrono::seconds timeout,
                   std::string label);
    bool trustedCertificate(const std::string& sha256Hex, bool loopbackPeer) const;
    bool trustedHostKey(const std::string& keyText) const;
    // Puts the server's host keys that the run trusts into its private known_hosts file, so that
    // ssh asks the main session nothing about them.
    void recordTrustedHostKeys(const std::filesystem::path& knownHosts) const;

    std::vector<std::string> log_;
    int failures_ = 0;
    int shot_ = 0;
    bool finished_ = false;
};

} // namespace qarvo
