#pragma once
// A remote session that plays a scripted host instead of talking to a server: folders of entries,
// file contents, and the failures a test wants. Every call is recorded in a line of its own
// ("cd img", "mkdir new", "get a.txt", ...), so a test of a command or a transfer can check what
// reached the session, in which order, and what did not. Calls come from the session's queue while
// the test reads the record: both are guarded.
#include "Session/FTPError.h"
#include "Session/RemoteSession.h"
#include "Text/FileItem.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qarvo {

class ScriptedSession final : public RemoteSession {
public:
    // A host whose root is "/" and holds nothing; add folders and files before connecting. The
    // session reports `activeProtocol` as the protocol its connect settled on.
    explicit ScriptedSession(int activeProtocol = 0);

    // Adds a folder (and the folders above it) and a file with its contents.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& contents);
    // A link the listing shows as a folder and that the server resolves: entering it lands in `target`.
    void addLink(const std::string& path, const std::string& target);
    // The call line `call` fails with `error`, every time it is made.
    void failOn(const std::string& call, FTPError error);
    // The calls made so far.
    std::vector<std::string> calls() const;
    // The contents stored at `path`, or none.
    std::optional<std::string> contents(const std::string& path) const;

    void connect(const std::string& password) override;
    void disconnect() noexcept override;
    void cancel() noexcept override;
    void resetCancel() noexcept override {}

    bool isConnected() const override;
    bool isSecure() const override { return false; }
    int activeProtocol() const override { return activeProtocol_; }
    KanjiCode encoding() const override { return KanjiCode::utf8n; }
    const std::string& currentDirectory() const override { return current_; }
    const std::string& password() const override { return password_; }
    const std::optional<std::string>& reenteredPassword() const override { return reentered_; }
    Date lastDataConnectionTime() const override { return {}; }

    FTPReply command(const std::string& text, const std::optional<std::string>& logAs) override;
    void changeDirectory(const std::string& name) override;
    void updateCurrentDirectory() override {}
    void setType(const std::string&) override {}
    void makeDirectory(const std::string& name) override;
    void removeDirectory(const std::string& name) override;
    void deleteFile(const std::string& name) override;
    void rename(const std::string& from, const std::string& to) override;
    void chmod(const std::string& name, int mode) override;
    bool restart(std::int64_t) override { return true; }
    std::optional<Date> modificationTime(const std::string&) override { return std::nullopt; }
    bool setModificationTime(const std::string&, Date) override { return false; }
    std::optional<std::int64_t> size(const std::string& name) override;

    void checkClosedAndReconnect() override;
    void keepAlive() override {}
    bool keepAliveIfNeeded(Date) noexcept override { return false; }

    std::vector<FileItem> list(bool dotFiles) override;
    const std::vector<std::string>& unsafeNames() const override { return unsafeNames_; }
    void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                  std::int64_t resumeFrom, const Progress& progress,
                  std::optional<std::int64_t> listedSize) override;
    void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                const Progress& progress) override;

private:
    // Records the call and throws its scripted failure, if any. Holds the lock while it runs.
    void record(const std::string& call);
    void requireConnected() const;
    std::string pathOf(const std::string& name) const;

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::map<std::string, FTPError> failures_;
    // Path → contents; folders hold no contents and are kept in folders_.
    std::map<std::string, std::string> files_;
    std::set<std::string> folders_;
    std::map<std::string, std::string> links_;
    bool connected_ = false;
    int activeProtocol_;
    std::string current_ = "/";
    std::string password_;
    std::optional<std::string> reentered_;
    std::vector<std::string> unsafeNames_;
};

} // namespace qarvo
