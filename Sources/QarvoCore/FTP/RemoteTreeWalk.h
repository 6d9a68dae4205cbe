#pragma once
// Keeps a recursive walk of remote folders (delete, total size, download, mirror) inside the tree
// it was started on and makes it end, whatever the server lists: a folder counts as entered only
// when it is not deeper than a cap and the server then stands in a folder of its own the walk has
// not been in. A walk by name (delete, total size) also wants the folder it expected below the one
// it came from and returns by the remembered absolute path; hosts whose folders are no "/" paths
// (VMS, NonStop) climb back with ".." and are checked only against the cap. A walk by absolute path
// (download, mirror) enters every folder by its full path, so nothing needs to climb back; started
// in a folder the server would not name, its paths are relative and it goes by name and ".." too.
#include "FTP/FolderSet.h"
#include "Session/FolderWay.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;
struct FileItem;

class RemoteTreeWalk {
public:
    static constexpr std::size_t maximumDepth = 64;

    // What a long walk tells and asks on its way; any function may be empty. `progress` gets the
    // folders entered so far, once a second; `goOn` is asked at every `askEvery` folders (a wide
    // tree has no end the depth cap can see) and false ends the walk; `stopped` is asked before
    // each folder and true ends the walk.
    struct Watch {
        std::function<void(std::size_t folders)> progress{};
        std::function<bool(std::size_t folders)> goOn{};
        std::function<bool()> stopped{};
        std::size_t askEvery = 100000;
    };

    // The folder the session stands in counts as walked already. The watch outlives the walk.
    explicit RemoteTreeWalk(FTPClient& session, const Watch* watch = nullptr);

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

    // Changes into the folder by its full path. False when it must not be walked (too deep, or a
    // folder the walk has been in): logged, and the session may stand anywhere. A refused change
    // of folder throws the engine's error.
    bool enterPath(const std::string& path);
    // Done with the folder `enterPath` entered; the next change of folder names its full path (from
    // an unnamed start folder, the session climbs back to the folder above).
    void leavePath();
    // After a failure: a walk by relative paths climbs back to its start folder, which nothing
    // else can name. Errors of the way back are dropped for the first one.
    void climbBackAfterFailure() noexcept;
    // Back to the folder a walk started in, when the server named it (an unnamed one is where the
    // walk's own steps back lead).
    static void returnTo(FTPClient& client, const std::string& start);

    std::size_t depth() const { return parents_.size(); }

private:
    static std::string childPath(const std::string& parent, const std::string& name);
    bool tooDeep(const std::string& name);
    // Counts a folder about to be entered, with the watch's reports and questions; throws the
    // engine's error when the walk is to end.
    void countFolder();
    // The server's own name for the folder it now stands in.
    std::string reachedFolder() const;
    void note(const std::string& text);
    template <class Leave> void stepBack(Leave leaveByName);
    void climbTo(const FolderWay& way);

    FTPClient& session_;
    const Watch* watch_;
    std::size_t folders_ = 0;
    std::chrono::steady_clock::time_point lastReport_ = std::chrono::steady_clock::now();
    struct Parent {
        std::string folder;
        // An unnamed one is gone back to by the session's way at the time of leaving.
        FolderWay way;
    };
    std::vector<Parent> parents_;
    FolderSet visited_;
    // The start folder has no name: relative paths start from it and go by name and "..".
    bool fromUnnamedStart_;
    // For each folder `enterPath` entered: whether it went by name (and climbs back with "..").
    std::vector<bool> enteredByName_;
};

} // namespace qarvo
