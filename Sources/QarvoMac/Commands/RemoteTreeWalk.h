#pragma once
// Keeps a recursive walk of remote folders (delete, total size) inside the tree it was started on.
// On a host whose folders are "/" paths, a folder counts as entered only when the server then
// stands in the folder expected below the one the walk came from, not seen before and not deeper
// than a cap; the walk returns by the remembered absolute path. Other hosts (VMS, NonStop) climb
// back with ".." and are checked only against the cap.
#include <set>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;
struct FileItem;

class RemoteTreeWalk {
public:
    static constexpr std::size_t maximumDepth = 64;

    explicit RemoteTreeWalk(FTPClient& session);

    // Whether the entry is a folder to walk into (a link, also one to a folder, is not).
    static bool isFolder(const FileItem& item);
    // Whether a listed name may be acted on at all: one path component, not "." or "..". Logs
    // why not.
    bool acceptsName(const std::string& name);
    // Changes into the named subfolder. False when it must not be walked: the walk is then back
    // where it was and has logged why. A refused change of folder throws the engine's error.
    bool enter(const std::string& name);
    // Back to the folder `enter` came from; throws the engine's error.
    void leave();
    // The same after a failure: an error of the return is dropped for the first one.
    void leaveAfterFailure() noexcept;

    std::size_t depth() const { return parents_.size(); }

private:
    static std::string childPath(const std::string& parent, const std::string& name);
    void note(const std::string& text);

    FTPClient& session_;
    std::vector<std::string> parents_;
    std::set<std::string> visited_;
};

} // namespace qarvo
