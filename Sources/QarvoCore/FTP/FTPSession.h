#pragma once
// The FTP or FTPS session of one connection: the control connection and its replies, the login with
// its encryption attempts, gateways and proxies, the jump-host tunnel, and transfers over data
// connections.
#include "FTP/FTPSessionHooks.h"
#include "Platform/Bytes.h"
#include "SSH/SSHTunnel.h"
#include "Session/FTPError.h"
#include "Session/FTPReply.h"
#include "Session/LogKind.h"
#include "Session/RemoteSession.h"
#include "Settings/HostSetting.h"
#include "Settings/KanjiCode.h"
#include "Settings/Options.h"
#include "Transport/FirewallType.h"
#include "Transport/PortMapper.h"
#include "Transport/SOCKSProxy.h"
#include "Transport/Socket.h"
#include "Transport/SocketAddress.h"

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

class PartFile;
class ResumeOverlap;
class SplicePipe;
struct FileItem;
class TransferCodeConverter;

class FTPSession final : public RemoteSession {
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

    // The setting, options and hooks are the owner's and outlive the session.
    FTPSession(const HostSetting& setting, const Options& options, FTPSessionHooks& hooks);
    ~FTPSession() override;
    FTPSession(const FTPSession&) = delete;
    FTPSession& operator=(const FTPSession&) = delete;

    const HostSetting& setting;

    void connect(const std::string& password) override;
    // Whether a connect that failed so may try SFTP or SCP instead: the host leaves the protocol
    // open, no FTP server greeted, no gateway, proxy or tunnel is in the way, and no cancel came.
    bool allowsSSHFallback(const FTPError& error) const;
    void disconnect() noexcept override;
    // Ends what the session waits for: the data of a transfer, or a reply (by closing the control
    // connection; the next operation reconnects). A cancel while nothing waits holds until the
    // operation ends: the next listing, download, upload or keep-alive forgets it.
    void cancel() noexcept override;
    void resetCancel() noexcept override;

    bool isConnected() const override { return control_ != nullptr || sessionOpen(); }
    // Encrypted, verified by the system, and data connections protected too.
    bool isSecure() const override;
    int activeProtocol() const override { return activeProtocol_; }
    KanjiCode encoding() const override { return encoding_; }
    const std::string& currentDirectory() const override { return currentDirectory_; }
    FolderWay folderWay() const override;
    // The next connect stands at `way`, when it is an unnamed folder's steps from the login folder,
    // instead of the host's start folder, and fails when a step is refused.
    void startAt(FolderWay way) {
        if (way.isUnnamed()) startWay_ = std::move(way);
    }
    const std::string& password() const override { return sessionPassword_; }
    const std::optional<std::string>& reenteredPassword() const override { return reenteredPassword_; }
    Date lastDataConnectionTime() const override { return lastDataConnectionTime_; }

    const std::set<std::string>& features() const { return features_; }
    bool isTLS() const { return isTLS_; }
    CryptMode cryptMode() const { return cryptMode_; }
    Phase phase() const { return phase_; }
    bool isControlConnected() const { return control_ != nullptr; }
    // The user allowed this session an unencrypted login; its transfer sessions take the same answer.
    bool plainLoginApproved() const { return plainLoginApproved_; }
    // The user allowed this session unencrypted data connections although its control is TLS.
    bool clearDataApproved() const { return clearDataApproved_; }
    // The jump host's SOCKS socket while a tunnel is held, else empty.
    std::string tunnelSocketForTest() const { return tunnel_.socksPath(); }
    // The gateway or proxy in effect: SOCKS5 while a jump-host tunnel is held, whatever the options say.
    FirewallType firewallType() const;

    FTPReply command(const std::string& text, const std::optional<std::string>& logAs) override;
    FTPReply command(const std::string& text) { return command(text, std::nullopt); }
    FTPReply readReply();
    std::string decode(std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> encode(const std::string& text) const;

    void changeDirectory(const std::string& name) override;
    void enterListedFolder(const std::string& name) override;
    void loseUnnamedFolder() override;
    void updateCurrentDirectory() override;
    void setType(const std::string& type) override;
    void makeDirectory(const std::string& name) override;
    void removeDirectory(const std::string& name) override;
    void deleteFile(const std::string& name) override;
    void rename(const std::string& from, const std::string& to) override;
    void chmod(const std::string& name, int mode) override;
    bool restart(std::int64_t offset) override;
    std::optional<Date> modificationTime(const std::string& name) override;
    bool setModificationTime(const std::string& name, Date date) override;
    std::optional<std::int64_t> size(const std::string& name) override;

    void checkClosedAndReconnect() override;
    void reconnect();
    void keepAlive() override;
    bool keepAliveIfNeeded(Date now) noexcept override;

    std::vector<FileItem> list(bool dotFiles) override;
    const std::vector<std::string>& unsafeNames() const override { return unsafeNames_; }
    void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                  std::int64_t resumeFrom, const Progress& progress,
                  std::optional<std::int64_t> listedSize) override;
    // STOR, STOU with `unique`, APPE from `resumeFrom`.
    void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                const Progress& progress) override;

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
    // The server's addresses (a numeric host as it is, else looked up), the first one logged as
    // where the connection goes; fails as unreachable when there are none.
    std::vector<SocketAddress> resolveServer(const std::string& host, int port, int family);
    std::shared_ptr<Socket> openConnection(const std::string& host, int port, const std::string& serverName);
    void startControlTLS();
    void rejectPlainGreetingOnImplicitTLS();
    // What a failed attempt allows next: nothing after a cancel, a refused certificate or a handshake
    // that failed once the server had agreed to TLS; a plain attempt only after the server showed it
    // has no TLS or was never reached.
    static bool endsConnect(const FTPError& error, CryptMode mode);
    static bool allowsPlainAttempt(const FTPError& error);
    void approvePlainLogin(const std::string& user, const std::string& host);
    void rememberTLSHost(const std::string& host);
    static bool isAnonymous(const std::string& user);
    void forgetPasswords() noexcept;
    void readGreeting();
    void negotiateExplicitTLS(const std::string& host);
    void protectDataConnections(const std::string& host);
    void approveClearData(const std::string& host);
    void login(const std::string& user, const std::string& password);
    std::string transformPassword(const std::string& password, const std::string& reply, int security);
    void negotiateFeatures();
    void runInitialCommands();
    void enterStartFolder();
    void closeControl();
    void logAttempt(CryptMode mode);
    void log(LogKind kind, const std::string& text) const { hooks_.log(kind, text); }
    void logDebug(const std::string& text);
    double timeout() const { return hooks_.timeout; }

    // Firewalls and proxies (FTPSessionFirewall.cpp).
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

    void changeFolder(const std::string& name, bool listedFolder);
    // A change of folder the server took, when it would not name where it led.
    void takeUnnamedStep(const std::string& before, const std::string& name, bool listedFolder);
    void standNamed(std::string folder);
    // Reconnects a dropped connection; then fails when `name` (a file or folder, "" the folder
    // itself) is relative and the session lost its folder.
    void prepareFor(const std::string& name);
    // Fails when `name` is relative and the session lost its folder.
    void requireFolderFor(const std::string& name) const;
    // After a login: the steps of an unnamed folder's way, sent again; false at the first refusal.
    bool retrace(const FolderWay& way);
    // Right after a login: the way, or the connect fails.
    void enterWay(const FolderWay& way);
    // The way back to `folder` ("" an unnamed one) was refused: unless PWD names that very folder,
    // the session keeps it as its folder, acts on nothing relative to it, logs what PWD answered
    // and throws `message`.
    void loseFolder(const std::string& folder, const std::string& message);
    // The folder a PWD reply names, or none when its reply cannot be used.
    std::optional<std::string> workingFolder();
    FTPReply askWorkingFolder();
    static std::optional<std::string> namedFolder(const FTPReply& reply);
    // Says what the folder is taken for when the server would not name it ("" is unknown).
    void logFolderTaken() const;

    // Control channel.
    std::string readLine(Socket::Deadline deadline);
    size_t readControl(std::uint8_t* chunk, size_t size, Socket::Deadline deadline);
    std::optional<size_t> lineEnd(size_t from) const;
    bool lineWaiting() const;
    Socket::Deadline replyDeadline() const;
    // Reads what the server sent on its own and tells whether the control connection is still there.
    bool controlStillUsable();

    // Transfers over a data connection (FTPSessionData.cpp).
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

    // Transfers (FTPSessionTransfer.cpp).
public:
    // What a download's data connection must bring, counted on the wire from the file's start:
    // fewer than `least` ended early, more than `most` stops it at once. `sizeShown` is the
    // server's size the messages name.
    struct WireLength {
        std::int64_t least = 0;
        std::optional<std::int64_t> most{};
        std::int64_t sizeShown = 0;
        // Text: the server sends as CR LF a line end the file holds as LF, so every CR LF pair on the
        // wire raises the most by one.
        bool crPerLineFeed = false;

        bool isExact() const { return most && *most == least && !crPerLineFeed; }
        // The most once this many CR LF pairs arrived; it stops at the top of the range.
        std::optional<std::int64_t> mostAfter(std::int64_t lineEnds) const;
        // SIZE's answer, else the 150 reply's byte count (not a resume's); without either, the
        // listed size as a floor, for a resume as for a whole file.
        static WireLength of(bool ascii, std::int64_t resumeFrom, std::optional<std::int64_t> serverSize,
                             std::optional<std::int64_t> announced, std::optional<std::int64_t> listedSize);
    };

private:
    // A transfer's bytes; the running total goes to the progress callback at every multiple of
    // progressStep it passes and at the end, whatever the lengths of the reads and writes.
    struct TransferCount {
        static constexpr std::int64_t progressStep = 262144;
        std::int64_t total = 0; // what progress reports: from the resume offset on
        std::int64_t moved = 0; // bytes of this call, for the rate
        std::int64_t unreported = 0;

        void add(std::size_t bytes, const Progress& progress);
        void finish(const Progress& progress);
    };
    // SIZE before a RETR, unless the server showed it does not know the command.
    std::optional<std::int64_t> sizeBeforeRetrieve(const std::string& remote);
    // The byte count a 150 reply gives for the file as "(N bytes)": its last one, after the file's
    // name, so a name holding such words is not taken for it.
    std::optional<std::int64_t> announcedSize(const FTPReply& opening, const std::string& remote) const;
    // A size the server wrote in decimal; a number no file can have is none, with a log line.
    std::optional<std::int64_t> toldSize(std::string_view digits) const;
    // Fails when fewer than `least` or more than `most` bytes arrive (counted from the file's start).
    // A resume's overlap is compared with the part and not written or counted again.
    void receiveFile(Socket& data, PartFile& file, ResumeOverlap& overlap, TransferCodeConverter& converter,
                     TransferCount& count, const Progress& progress, const WireLength& length);
    void receiveSpliced(Socket& data, PartFile& file, SplicePipe& pipe, TransferCount& count,
                        const Progress& progress, const WireLength& length);
    void receiveCopied(Socket& data, PartFile& file, ResumeOverlap& overlap, TransferCodeConverter& converter,
                       TransferCount& count, const Progress& progress, const WireLength& length);
    void sendFile(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                  const Progress& progress);
    void sendWhole(Socket& data, int fd, TransferCount& count, const Progress& progress);
    void sendCopied(Socket& data, int fd, TransferCodeConverter& converter, TransferCount& count,
                    const Progress& progress);
    void logOutcome(bool download, std::chrono::steady_clock::time_point start, std::int64_t moved);

    const Options& options_;
    FTPSessionHooks& hooks_;
    SSHTunnel tunnel_;
    std::shared_ptr<Socket> control_;
    std::vector<std::uint8_t> buffer_;
    std::set<std::string> features_;
    KanjiCode encoding_;
    // Empty while the server has not named it: relative names then reach it, full paths cannot.
    std::string currentDirectory_ = "/";
    // While the folder is unnamed: how a new login reaches it.
    FolderWay way_;
    // A reconnection could not reach the folder: only full paths may be acted on.
    bool folderLost_ = false;
    std::optional<FolderWay> startWay_;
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
    // The greeting's lines ended in CR LF: a bare LF later is part of a line, not its end.
    bool crlfOnly_ = false;
    bool bareLineFeedSeen_ = false;
    // The server refused MLSD although it announced it: LIST serves for the rest of the session.
    bool mlsdRefused_ = false;
    // The server did not know SIZE: a download without FEAT's word for it asks no more.
    bool sizeRefused_ = false;
    std::vector<std::string> unsafeNames_;
    Phase phase_ = Phase::closed;
    // Some attempt of the running connect() reached a positive greeting: no SSH fallback then.
    bool ftpGreeted_ = false;
    int activeProtocol_ = static_cast<int>(HostSetting::protocolFTP);
    std::string sessionPassword_;
    std::optional<std::string> reenteredPassword_;
    std::atomic<bool> plainLoginApproved_ = false; // the user allowed a plain login for this session
    std::atomic<bool> clearDataApproved_ = false;  // the user allowed clear data for this session
    Date lastDataConnectionTime_ = std::chrono::system_clock::now();
    // Lets callbacks held elsewhere (the control socket's notice) see that the session is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace qarvo
