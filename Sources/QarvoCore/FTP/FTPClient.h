#pragma once
// The session of one connection to one host, as the application holds it: the operations every
// command and transfer uses, carried out by the remote session chosen at connect (FTP or FTPS; SFTP
// or SCP, also when an FTP connect finds only an SSH server). Every operation blocks its caller;
// only cancel() and resetCancel() come from other threads.
#include "FTP/FTPSession.h"
#include "FTP/FTPSessionHooks.h"
#include "Session/FTPReply.h"
#include "Session/RemoteSession.h"
#include "Settings/HostSetting.h"
#include "Settings/KanjiCode.h"
#include "Settings/Options.h"
#include "Transport/FirewallType.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qarvo {

struct FileItem;

class FTPClient : public FTPSessionHooks {
public:
    using CryptMode = FTPSession::CryptMode;
    using Phase = FTPSession::Phase;
    using Date = RemoteSession::Date;
    using Progress = RemoteSession::Progress;

    explicit FTPClient(HostSetting setting);
    // Every connect uses `session` instead of choosing one by the host's protocol (scripted sessions
    // in tests).
    FTPClient(HostSetting setting, std::unique_ptr<RemoteSession> session);
    ~FTPClient();
    FTPClient(const FTPClient&) = delete;
    FTPClient& operator=(const FTPClient&) = delete;

    const HostSetting setting;

    const Options& options() const { return options_; }
    // Also makes `timeout` the options' time-out.
    void setOptions(Options options);

    // With `start`, an FTP session stands at that unnamed folder's way instead of the host's start
    // folder, and the connect fails when it cannot get there.
    void connect(const std::string& password, const std::optional<FolderWay>& start = std::nullopt);
    void disconnect() noexcept;
    void cancel() noexcept;
    void resetCancel() noexcept;

    bool isConnected() const { return session().isConnected(); }
    bool isSecure() const { return session().isSecure(); }
    int activeProtocol() const { return session().activeProtocol(); }
    KanjiCode encoding() const { return session().encoding(); }
    const std::string& currentDirectory() const { return session().currentDirectory(); }
    // Where the session stands as a new login reaches it again: the folder's name when the server
    // named it (always over SSH); else its way from the login folder, whose path() is what a CWD
    // right after the login takes ("sub/deeper"; "" is the login folder itself); or lost.
    FolderWay folderWay() const { return session().folderWay(); }
    const std::string& password() const { return session().password(); }
    const std::optional<std::string>& reenteredPassword() const { return session().reenteredPassword(); }
    Date lastDataConnectionTime() const { return session().lastDataConnectionTime(); }
    const std::vector<std::string>& unsafeNames() const { return session().unsafeNames(); }

    // What only an FTP session has; an SSH or scripted session has none of it.
    const std::set<std::string>& features() const;
    bool isTLS() const { return ftp() && ftp()->isTLS(); }
    CryptMode cryptMode() const { return ftp() ? ftp()->cryptMode() : CryptMode::none; }
    Phase phase() const;
    bool isControlConnected() const { return ftp() && ftp()->isControlConnected(); }
    // The user allowed this session an unencrypted login; its transfer sessions take the same answer.
    bool plainLoginApproved() const { return ftp() && ftp()->plainLoginApproved(); }
    // The user allowed this session clear data connections; its transfer sessions take the answer too.
    bool clearDataApproved() const { return ftp() && ftp()->clearDataApproved(); }
    std::string tunnelSocketForTest() const { return ftp() ? ftp()->tunnelSocketForTest() : std::string(); }
    FirewallType firewallType() const;
    FTPReply readReply();

    std::string decode(std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> encode(const std::string& text) const;

    FTPReply command(const std::string& text, const std::optional<std::string>& logAs = std::nullopt) {
        return session().command(text, logAs);
    }
    void changeDirectory(const std::string& name) { session().changeDirectory(name); }
    void enterListedFolder(const std::string& name) { session().enterListedFolder(name); }
    void loseUnnamedFolder() { session().loseUnnamedFolder(); }
    void updateCurrentDirectory() { session().updateCurrentDirectory(); }
    void setType(const std::string& type) { session().setType(type); }
    void makeDirectory(const std::string& name) { session().makeDirectory(name); }
    void removeDirectory(const std::string& name) { session().removeDirectory(name); }
    void deleteFile(const std::string& name) { session().deleteFile(name); }
    void deleteFiles(const std::vector<std::string>& names) { session().deleteFiles(names); }
    void rename(const std::string& from, const std::string& to) { session().rename(from, to); }
    void chmod(const std::string& name, int mode) { session().chmod(name, mode); }
    bool restart(std::int64_t offset) { return session().restart(offset); }
    std::optional<Date> modificationTime(const std::string& name) { return session().modificationTime(name); }
    bool setModificationTime(const std::string& name, Date date) {
        return session().setModificationTime(name, date);
    }
    void stampModificationTime(const std::string& name, Date date) {
        session().stampModificationTime(name, date);
    }
    std::optional<std::int64_t> size(const std::string& name) { return session().size(name); }

    void checkClosedAndReconnect() { session().checkClosedAndReconnect(); }
    void keepAlive() { session().keepAlive(); }
    bool keepAliveIfNeeded(Date now) noexcept { return session().keepAliveIfNeeded(now); }

    std::vector<FileItem> list(bool dotFiles);
    void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                  std::int64_t resumeFrom, const Progress& progress,
                  std::optional<std::int64_t> listedSize = std::nullopt) {
        session().download(remote, local, ascii, resumeFrom, progress, listedSize);
    }
    void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                const Progress& progress) {
        session().upload(local, remote, ascii, resumeFrom, unique, storSuffix, progress);
    }

    static std::string debugByteStrings(std::span<const std::uint8_t> bytes) {
        return FTPSession::debugByteStrings(bytes);
    }
    static std::optional<std::pair<std::string, int>> parsePASVReply(const std::string& text) {
        return FTPSession::parsePASVReply(text);
    }
    static std::optional<int> parseEPSVReply(const std::string& text) {
        return FTPSession::parseEPSVReply(text);
    }

private:
    RemoteSession& session() const { return *session_; }
    FTPSession* ftp() const { return dynamic_cast<FTPSession*>(session_.get()); }
    // Makes `next` the session; a cancel from another thread then reaches it.
    void install(std::shared_ptr<RemoteSession> next);
    // The session for another thread's cancel: it stays alive while the cancel reaches it.
    std::shared_ptr<RemoteSession> sharedSession() const;
    void fallBackToSSH(const std::string& password, const FTPError& ftpError);

    Options options_;
    const bool adopted_;
    mutable std::mutex sessionLock_;
    std::shared_ptr<RemoteSession> session_;
};

} // namespace qarvo
