#pragma once
// One connection to one host as the commands and transfers see it, whatever protocol carries it:
// FTP or FTPS, SFTP or SCP, or a scripted stand-in in tests. Every operation blocks its caller;
// only cancel() and resetCancel() come from other threads.
#include "Session/FTPReply.h"
#include "Session/FolderWay.h"
#include "Settings/KanjiCode.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct FileItem;

class RemoteSession {
public:
    using Date = std::chrono::system_clock::time_point;
    using Progress = std::function<void(std::int64_t)>;

    virtual ~RemoteSession() = default;

    virtual void connect(const std::string& password) = 0;
    virtual void disconnect() noexcept = 0;
    // Ends what the session waits for; a cancel while nothing waits holds until the operation ends.
    virtual void cancel() noexcept = 0;
    virtual void resetCancel() noexcept = 0;

    virtual bool isConnected() const = 0;
    // Encrypted, verified, and its file contents protected too.
    virtual bool isSecure() const = 0;
    // The protocol the connect settled on, as the host setting numbers it.
    virtual int activeProtocol() const = 0;
    virtual KanjiCode encoding() const = 0;
    virtual const std::string& currentDirectory() const = 0;
    // Where the session stands as a new login reaches it again; a session whose server always
    // names its folder (SSH) gives that name.
    virtual FolderWay folderWay() const { return FolderWay::named(currentDirectory()); }
    // The password the login finally went through with (given, typed at a prompt or re-entered).
    virtual const std::string& password() const = 0;
    virtual const std::optional<std::string>& reenteredPassword() const = 0;
    virtual Date lastDataConnectionTime() const = 0;

    // A raw command: FTP on the control connection, a shell command in the current folder over SSH.
    virtual FTPReply command(const std::string& text, const std::optional<std::string>& logAs) = 0;
    virtual void changeDirectory(const std::string& name) = 0;
    // The same into a folder that the current folder's listing shows as a folder and not a link.
    virtual void enterListedFolder(const std::string& name) { changeDirectory(name); }
    // A walk could not come back to the unnamed folder it started from: nothing relative is done
    // until a folder is named. A session whose server always names its folder never walks so.
    virtual void loseUnnamedFolder() {}
    virtual void updateCurrentDirectory() = 0;
    virtual void setType(const std::string& type) = 0;
    virtual void makeDirectory(const std::string& name) = 0;
    virtual void removeDirectory(const std::string& name) = 0;
    virtual void deleteFile(const std::string& name) = 0;
    // Deletes files of the current folder in turn; the first failure ends the batch and is thrown.
    // A session whose protocol lets the requests travel together overrides this.
    virtual void deleteFiles(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            deleteFile(name);
    }
    virtual void rename(const std::string& from, const std::string& to) = 0;
    virtual void chmod(const std::string& name, int mode) = 0;
    // Whether a transfer may start at `offset`.
    virtual bool restart(std::int64_t offset) = 0;
    virtual std::optional<Date> modificationTime(const std::string& name) = 0;
    virtual bool setModificationTime(const std::string& name, Date date) = 0;
    // The same for a caller that takes no outcome (the time stamp after an upload). A session whose
    // protocol can send it without waiting for the answer overrides this.
    virtual void stampModificationTime(const std::string& name, Date date) {
        setModificationTime(name, date);
    }
    virtual std::optional<std::int64_t> size(const std::string& name) = 0;

    virtual void checkClosedAndReconnect() = 0;
    virtual void keepAlive() = 0;
    // Keeps an idle connection open when its interval passed; tells whether it did.
    virtual bool keepAliveIfNeeded(Date now) noexcept = 0;

    // The entries of the current remote folder, names starting with a dot only with `dotFiles`.
    virtual std::vector<FileItem> list(bool dotFiles) = 0;
    // Names the last listing left out because they cannot stand as one path component.
    virtual const std::vector<std::string>& unsafeNames() const = 0;
    // Fetches a file of the current remote folder into `local` (through a hidden file that replaces
    // it at the end, or appending to it from `resumeFrom`). `listedSize` is the size a listing gave
    // in bytes: what must at least arrive when the server tells no length itself.
    virtual void download(const std::string& remote, const std::filesystem::path& local, bool ascii,
                          std::int64_t resumeFrom, const Progress& progress,
                          std::optional<std::int64_t> listedSize) = 0;
    // Stores a local file in the current remote folder (a unique name with `unique`, appended from
    // `resumeFrom`).
    virtual void upload(const std::filesystem::path& local, const std::string& remote, bool ascii,
                        std::int64_t resumeFrom, bool unique, const std::string& storSuffix,
                        const Progress& progress) = 0;
};

} // namespace qarvo
