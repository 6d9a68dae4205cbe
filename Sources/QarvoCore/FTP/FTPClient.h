#pragma once
// The session of one connection to one host: FTP and FTPS spoken here, SFTP and SCP handed to the
// SSH side. Every operation blocks its caller; only cancel() and resetCancel() come from other threads.
#include "FTP/FTPReply.h"
#include "Platform/Bytes.h"
#include "Session/FTPError.h"
#include "Session/LogKind.h"
#include "Session/SSHPrompt.h"
#include "Settings/HostSetting.h"
#include "Settings/KanjiCode.h"
#include "Settings/Options.h"
#include "Transport/Certificate.h"
#include "Transport/FirewallType.h"
#include "Transport/PortMapper.h"
#include "Transport/SOCKSProxy.h"
#include "Transport/Socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qarvo {

class SSHRemote;
class SSHMaster;
class SSHProcess;
class PartFile;
class SplicePipe;
struct FileItem;
class TransferCodeConverter;

class FTPClient {
    friend class FTPDataConnection;

public:
    enum class CryptMode { none, ftpes, ftpis };
    // Where the session stands; changed only through setPhase, which traces every change.
    enum class Phase {
        closed,       // never connected, disconnected, or given up
        connecting,   // an attempt of connect() before the server's positive greeting
        loggingIn,    // greeted: gateway, TLS, login, features and start folder
        ready,        // logged in; the control connection is in step
        draining,     // an aborted or failed transfer's replies may still come before the next command
        unsettled,    // an abort went unanswered within its wait: a NOOP marks where its replies end
        lost,         // the control connection went; the next operation reconnects
        reconnecting, // reconnect() is logging in again
    };
    using Date = std::chrono::system_clock::time_point;
    using LogFunction = std::function<void(LogKind, const std::string&)>;
    using Progress = std::function<void(std::int64_t)>;

    explicit FTPClient(HostSetting setting);
    ~FTPClient();
    FTPClient(const FTPClient&) = delete;
    FTPClient& operator=(const FTPClient&) = delete;

    const HostSetting setting;
    LogFunction log = [](LogKind, const std::string&) {};
    TrustHandler trustHandler;
    // Seconds every socket of the session gets when it is connected.
    double timeout = 90;
    // Replaces the one-time-password step for every PASS: (password, USER reply, security) → text.
    std::function<std::string(const std::string&, const std::string&, int)> passwordTransform;
    std::function<std::optional<std::string>(const std::string&)> askSSHText;
    std::function<bool(const std::string&)> askSSHHostKey;
    std::function<void()> onOTPSequenceLow;
    // The argument is the retry flag; none abandons the login.
    std::function<std::optional<std::string>(bool)> askPassword;
    std::function<std::optional<std::pair<std::string, bool>>()> askUserName;
    std::function<std::optional<std::string>()> askAccount;
    // Asked before a password goes out unencrypted on a host that also allows TLS, because the
    // server did not agree to it; true sends it. Unset counts as no.
    std::function<bool(const std::string& host)> askPlainLogin;
    // Text codes of ASCII transfers, set by the owner.
    KanjiCode hostTextCode = KanjiCode::noConversion;
    KanjiCode localTextCode = KanjiCode::sjis;
    bool textKanaCnv = true;

    const Options& options() const { return options_; }
    // Also makes `timeout` the options' time-out.
    void setOptions(Options options);

    const std::set<std::string>& features() const { return features_; }
    KanjiCode encoding() const { return encoding_; }
    const std::string& currentDirectory() const { return currentDirectory_; }
    bool isTLS() const { return isTLS_; }
    CryptMode cryptMode() const { return cryptMode_; }
    int activeProtocol() const { return activeProtocol_; }
    const std::optional<std::string>& reenteredPassword() const { return reenteredPassword_; }
    // The password the login finally went through with (given, typed at a prompt or re-entered).
    const std::string& password() const { return sessionPassword_; }
    Date lastDataConnectionTime() const { return lastDataConnectionTime_; }

    bool isConnected() const { return control_ != nullptr || sessionOpen(); }
    Phase phase() const { return phase_; }
    bool isControlConnected() const { return control_ != nullptr; }
    // The user allowed this session an unencrypted login; its transfer sessions take the same answer.
    bool plainLoginApproved() const { return plainLoginApproved_; }
    // Encrypted, verified by the system, and data connections protected too.
    bool isSecure() const;
    // The jump host's SOCKS socket while a tunnel is held, else empty.
    std::string tunnelSocketForTest() const;
    // The gateway or proxy in effect: SOCKS5 while a jump-host tunnel is held, whatever the options say.
    FirewallType firewallType() const;

    void connect(const std::string& password);
    void disconnect() noexcept;
    // Ends what the session waits for: the data of a transfer, or a reply (by closing the control
    // connection; the next operation reconnects). A cancel while nothing waits holds until the
    // operation ends: the next listing, download, upload or keep-alive forgets it.
    void cancel() noexcept;
    void resetCancel() noexcept;

    FTPReply command(const std::string& text, const std::optional<std::string>& logAs = std::nullopt);
    FTPReply readReply();
    std::string decode(std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> encode(const std::string& text) const;

    void changeDirectory(const std::string& name);
    void updateCurrentDirectory();
    void setType(const std::string& type);
    void makeDirectory(const std::string& name);
    void removeDirectory(const std::string& name);
    void deleteFile(const std::string& name);
    void rename(const std::string& from, const std::string& to);
    void chmod(const std::string& name, int mode);
    bool restart(std::int64_t offset);
    std::optional<Date> modificationTime(const std::string& name);
    bool setModificationTime(const std::string& name, Date date);
    std::optional<std::int64_t> size(const std::string& name);

    void checkClosedAndReconnect();
    void reconnect();
    void keepAlive();
    bool keepAliveIfNeeded(Date now) noexcept;

    // The entries of the current remote folder, names starting with a dot only with `dotFiles`.
    std::vector<FileItem> list(bool dotFiles);
    // Names the last FTP listing left out because they cannot stand as one path component.
    const std::vector<std::string>& unsafeNames() const { return unsafeNames_; }
    // Fetches a file of the current remote folder into `local` (through a hidden file that replaces
    // it at the end, or appending to it from `resumeFrom`).
    void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                  std::int64_t resumeFrom, const Progress& progress);
    // Stores a local file in the current remote folder (STOR, STOU with `unique`, APPE from `resumeFrom`).
    void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                const Progress& progress);

    // Bytes as a debug line shows them: printable ASCII as itself, everything else as %XX.
    static std::string debugByteStrings(std::span<const std::uint8_t> bytes);
    // The host and port of a 227 reply, or none; the port of a 229 reply, or none.
    static std::optional<std::pair<std::string, int>> parsePASVReply(const std::string& text);
    static std::optional<int> parseEPSVReply(const std::string& text);

private:
    void setPhase(Phase next);
    // Logged in at some time and not given up since, whether or not the control connection is there.
    bool sessionOpen() const;
    bool repliesPending() const { return phase_ == Phase::draining || phase_ == Phase::unsettled; }

    // Connect and login.
    void connectFTP(const std::string& password, bool reconnecting);
    void openAndLogin(CryptMode mode, const std::string& host, const std::string& password,
                      bool reconnecting);
    void approvePlainLogin(const std::string& user, const std::string& host);
    void rememberTLSHost(const std::string& host);
    static bool isAnonymous(const std::string& user);
    std::shared_ptr<Socket> openConnection(const std::string& host, int port, const std::string& serverName);
    void startControlTLS();
    void rejectPlainGreetingOnImplicitTLS();
    // What a failed attempt allows next: nothing after a cancel, a refused certificate or a handshake
    // that failed once the server had agreed to TLS; a plain attempt only after the server showed it
    // has no TLS or was never reached.
    static bool endsConnect(const FTPError& error, CryptMode mode);
    static bool allowsPlainAttempt(const FTPError& error);
    void readGreeting();
    void negotiateExplicitTLS();
    void negotiateImplicitProtection();
    void login(const std::string& user, const std::string& password);
    std::string transformPassword(const std::string& password, const std::string& reply, int security);
    void negotiateFeatures();
    void runInitialCommands();
    void enterStartFolder();
    void closeControl();
    void fallBackToSSH(const std::string& password, const FTPError& ftpError);
    void logAttempt(CryptMode mode);
    void logDebug(const std::string& text);

    // Firewalls and proxies (FTPClientFirewall.cpp).
    bool firewallInEffect() const { return firewallType() != FirewallType::none; }
    // Where the control connection goes: the server, or the gateway that logs us in.
    std::pair<std::string, int> controlEndpoint(const std::string& host) const;
    void firewallLogin(const std::string& host);
    std::string gatewayUserName(const std::string& user, const std::string& host) const;
    std::string gatewayDelimiter() const;
    std::string gatewayHostText(const std::string& host) const;
    void gatewayPasswordExchange();
    void gatewayConnectStep(const std::string& word, const std::string& host);
    void sidewinderLogin(const std::string& host);
    SOCKSProxy::Description socksDescription() const;
    std::vector<SocketAddress> proxyAddresses() const;
    std::shared_ptr<Socket> openSOCKSConnection(const std::string& host, int port,
                                                const std::string& serverName);
    // The proxy did not do what was asked of it.
    static FTPError socksRefused();

    // Control channel.
    std::string readLine(Socket::Deadline deadline);
    size_t readControl(std::uint8_t* chunk, size_t size, Socket::Deadline deadline);
    std::optional<size_t> lineEnd(size_t from) const;
    bool lineWaiting() const;
    Socket::Deadline replyDeadline() const;
    // Reads what the server sent on its own and tells whether the control connection is still there.
    bool controlStillUsable();

    // Transfers over a data connection (FTPClientData.cpp).
    // Moves the bytes over the connected data socket; also given the transfer command's 1xx reply.
    using DataBody = std::function<void(Socket&, const FTPReply& opening)>;
    void transferData(const std::string& command, const DataBody& body);
    void runTransfer(const std::string& command, const DataBody& body);
    bool cancelRequested();
    // Closes the data connection; after a cancel, aborts the transfer and fails as cancelled.
    void closeData(class FTPDataConnection& data);
    void skipFinalReply();
    void abortTransfer();
    std::optional<FTPReply> readTransferReply();
    void drainPendingReplies();
    void settleAbort();
    std::string listCommand(bool dotFiles) const;
    void discardListing();
    void receiveListing(Socket& data, std::vector<std::uint8_t>& listing);
    void detectNameCode(std::span<const std::uint8_t> listing);

    // Transfers (FTPClientTransfer.cpp).
    // A transfer's bytes; the running total goes to the progress callback once every
    // progressStep bytes and at the end, not after every read.
    struct TransferCount {
        static constexpr std::int64_t progressStep = 262144;
        std::int64_t total = 0; // what progress reports: from the resume offset on
        std::int64_t moved = 0; // bytes of this call, for the rate
        std::int64_t unreported = 0;

        void add(std::size_t bytes, const Progress& progress);
        void finish(const Progress& progress);
        // A read of this length ends exactly on the next report.
        std::size_t untilReport() const { return static_cast<std::size_t>(progressStep - unreported); }
    };
    // Fails when fewer than `expected` bytes arrive.
    void receiveFile(Socket& data, PartFile& file, TransferCodeConverter& converter, TransferCount& count,
                     const Progress& progress, std::optional<std::int64_t> expected);
    void receiveSpliced(Socket& data, PartFile& file, SplicePipe& pipe, TransferCount& count,
                        const Progress& progress, std::optional<std::int64_t> expected);
    void receiveCopied(Socket& data, PartFile& file, TransferCodeConverter& converter, TransferCount& count,
                       const Progress& progress, std::optional<std::int64_t> expected);
    void sendFile(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                  const Progress& progress);
    void sendWhole(Socket& data, int fd, TransferCount& count, const Progress& progress);
    void sendCopied(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                    const Progress& progress);
    void logOutcome(bool download, std::chrono::steady_clock::time_point start, std::int64_t moved);

    // The SSH side (FTPClientSSH.cpp).
    int connectSSH(const std::string& password, bool sftp, bool fallback);
    void openTunnel();
    using SSHLogin = std::function<std::shared_ptr<SSHMaster>(
        const std::function<void(const std::shared_ptr<SSHProcess>&)>& watch)>;
    std::shared_ptr<SSHMaster> cancellableSSHLogin(const SSHLogin& login);
    void releaseTunnel() noexcept;
    void forgetPasswords() noexcept;
    std::shared_ptr<SSHRemote> requireSSH();
    // What a login's prompts share: the password the caller gave, and whether it was offered.
    struct SSHPromptState {
        std::string password;
        bool used = false;
    };
    std::optional<std::string> sshPromptAnswer(const SSHPrompt& prompt, SSHPromptState& state);
    std::optional<std::string> tunnelPromptAnswer(const SSHPrompt& prompt);
    // Callbacks for the SSH side that do nothing once the session is gone.
    std::function<void(const std::string&)> sshLogForwarder();
    LogFunction sessionLog();
    void enterSSHStartFolder();
    Bytes sshName(const std::string& name) const;
    void changeDirectorySSH(const std::string& name);
    FTPReply remoteShellCommand(const std::string& text, const std::optional<std::string>& logAs);
    void makeDirectorySSH(const std::string& name);
    void removeDirectorySSH(const std::string& name);
    void deleteFileSSH(const std::string& name);
    void renameSSH(const std::string& from, const std::string& to);
    void chmodSSH(const std::string& name, int mode);
    std::optional<std::int64_t> sizeSSH(const std::string& name);
    std::optional<Date> modificationTimeSSH(const std::string& name);
    bool setModificationTimeSSH(const std::string& name, Date date);
    void downloadSSH(const std::string& remote, const std::filesystem::path& local, bool ascii,
                     std::int64_t resumeFrom, const Progress& progress);
    void uploadSSH(const std::filesystem::path& local, const std::string& remote, bool ascii,
                   std::int64_t resumeFrom, const Progress& progress);
    std::vector<FileItem> listSSH(bool dotFiles);
    void closeSSH() noexcept;
    void cancelSSH() noexcept;

    Options options_;
    std::shared_ptr<Socket> control_;
    std::vector<std::uint8_t> buffer_;
    std::set<std::string> features_;
    KanjiCode encoding_;
    std::string currentDirectory_ = "/";
    bool isTLS_ = false;
    CryptMode cryptMode_ = CryptMode::none;
    bool protectData_ = false;
    std::string peerID_;
    std::string currentType_;
    std::mutex cancelLock_;
    bool cancelled_ = false;
    std::shared_ptr<Socket> activeData_;
    // The control socket while a reply is awaited, and whether a cancel came during that wait.
    std::shared_ptr<Socket> controlWait_;
    bool controlWaitCancelled_ = false;
    // The ssh of a login in progress, and whether a cancel stopped it.
    std::shared_ptr<SSHProcess> sshLogin_;
    bool sshLoginCancelled_ = false;
    // The greeting's lines ended in CR LF: a bare LF later is part of a line, not its end.
    bool crlfOnly_ = false;
    bool bareLineFeedSeen_ = false;
    // The server refused MLSD although it announced it: LIST serves for the rest of the session.
    bool mlsdRefused_ = false;
    std::vector<std::string> unsafeNames_;
    Phase phase_ = Phase::closed;
    // Some attempt of the running connect() reached a positive greeting: no SSH fallback then.
    bool ftpGreeted_ = false;
    int activeProtocol_ = static_cast<int>(HostSetting::protocolFTP);
    std::string sessionPassword_;
    std::atomic<bool> plainLoginApproved_ = false; // the user allowed a plain login for this session
    std::shared_ptr<SSHRemote> ssh;
    std::shared_ptr<SSHMaster> tunnelMaster;
    std::optional<std::string> reenteredPassword_;
    Date lastDataConnectionTime_ = std::chrono::system_clock::now();
    // Lets callbacks held elsewhere (the control socket's notice) see that the session is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace qarvo
