#pragma once
// The SFTP or SCP session of one connection: a use of the account's shared ssh master, the prompts
// of its login, and the file commands, listings and transfers handed to its SSHRemote.
#include "Platform/Bytes.h"
#include "SSH/SSHLoginCancel.h"
#include "Session/RemoteSession.h"
#include "Session/SSHPrompt.h"
#include "Session/SessionHooks.h"
#include "Settings/HostSetting.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class SSHRemote;

class SSHSession final : public RemoteSession {
public:
    // How the session came to be chosen: by the host's protocol setting, or as the fallback of an
    // FTP connect that found no FTP server (then SFTP, or SCP where the server refuses SFTP).
    enum class Choice { bySetting, fallback };

    // The setting and hooks are the owner's and outlive the session.
    SSHSession(const HostSetting& setting, SessionHooks& hooks, Choice choice);
    ~SSHSession() override;
    SSHSession(const SSHSession&) = delete;
    SSHSession& operator=(const SSHSession&) = delete;

    void connect(const std::string& password) override;
    void disconnect() noexcept override;
    void cancel() noexcept override;
    void resetCancel() noexcept override {}

    bool isConnected() const override;
    bool isSecure() const override { return isConnected(); }
    int activeProtocol() const override { return activeProtocol_; }
    KanjiCode encoding() const override { return encoding_; }
    const std::string& currentDirectory() const override { return currentDirectory_; }
    const std::string& password() const override { return password_; }
    const std::optional<std::string>& reenteredPassword() const override { return reenteredPassword_; }
    Date lastDataConnectionTime() const override { return created_; }

    FTPReply command(const std::string& text, const std::optional<std::string>& logAs) override;
    void changeDirectory(const std::string& name) override;
    // The folder is always known: every change reports it.
    void updateCurrentDirectory() override {}
    // SFTP and SCP move bytes as they are.
    void setType(const std::string&) override {}
    void makeDirectory(const std::string& name) override;
    void removeDirectory(const std::string& name) override;
    void deleteFile(const std::string& name) override;
    void deleteFiles(const std::vector<std::string>& names) override;
    void rename(const std::string& from, const std::string& to) override;
    void chmod(const std::string& name, int mode) override;
    bool restart(std::int64_t) override { return true; }
    std::optional<Date> modificationTime(const std::string& name) override;
    bool setModificationTime(const std::string& name, Date date) override;
    void stampModificationTime(const std::string& name, Date date) override;
    std::optional<std::int64_t> size(const std::string& name) override;

    // A cancel may have ended the SFTP channel: a new one is opened on the same master.
    void checkClosedAndReconnect() override { remote(); }
    // The master's own keep-alive keeps the connection.
    void keepAlive() override {}
    bool keepAliveIfNeeded(Date) noexcept override { return false; }

    std::vector<FileItem> list(bool dotFiles) override;
    const std::vector<std::string>& unsafeNames() const override { return unsafeNames_; }
    void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                  std::int64_t resumeFrom, const Progress& progress,
                  std::optional<std::int64_t> listedSize) override;
    // A unique name and a suffix are FTP's: SFTP and SCP store under the name given.
    void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                const Progress& progress) override;

private:
    // What a login's prompts share: the password the caller gave, and whether it was offered.
    struct PromptState {
        std::string password;
        bool used = false;
    };
    std::optional<std::string> promptAnswer(const SSHPrompt& prompt, PromptState& state);
    void enterStartFolder();
    // The session's SSHRemote, with a new SFTP channel when a cancel ended the last one.
    std::shared_ptr<SSHRemote> remote();
    Bytes sshName(const std::string& name) const;
    std::string decode(const Bytes& bytes) const;
    // Runs a file command, an SFTP refusal reaching the caller as a session error.
    template <typename Operation> void fileCommand(const std::string& name, Operation&& operation);

    const HostSetting& setting_;
    SessionHooks& hooks_;
    const Choice choice_;
    SSHLoginCancel login_;
    mutable std::mutex lock_;
    std::shared_ptr<SSHRemote> remote_;
    KanjiCode encoding_;
    std::string currentDirectory_ = "/";
    std::string password_;
    std::optional<std::string> reenteredPassword_;
    int activeProtocol_;
    const Date created_ = std::chrono::system_clock::now();
    // Names the last listing left out because they cannot stand as one path component.
    std::vector<std::string> unsafeNames_;
    // Lets the prompt and log callbacks a shared master keeps see that the session is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace qarvo
