#pragma once
// Where a session stands, as a new login of the same host reaches it again: a folder the server
// named, by its name; an unnamed one, by the steps taken from the login folder; or lost, when a
// reconnection could not take those steps again (nothing relative to it may be acted on then).
#include <string>
#include <vector>

namespace qarvo {

class FolderWay {
public:
    struct Step {
        std::string name;
        // A listed folder that is no link: a ".." right after it leads back where it was entered.
        bool listedFolder = false;

        bool operator==(const Step&) const = default;
    };

    // The login folder itself, unnamed.
    FolderWay() = default;
    static FolderWay named(std::string folder);
    static FolderWay lost();
    // An unnamed folder's way from a folder the server named in another form than a "/" path
    // (VMS, MVS): a new login goes there by that name first.
    static FolderWay startingAt(std::string namedFolder);

    bool isNamed() const { return !named_.empty(); }
    bool isLost() const { return lost_; }
    bool isUnnamed() const { return !isNamed() && !isLost(); }
    bool isLoginFolder() const { return isUnnamed() && steps_.empty(); }

    // A change of folder by `name` from here, as the server took it.
    void take(const std::string& name, bool listedFolder);
    const std::vector<Step>& steps() const { return steps_; }
    // The named folder an unnamed way starts at; "" where it starts at the login folder.
    const std::string& namedStart() const { return namedStart_; }
    // A named folder's name; an unnamed one's way as one relative path a CWD after the login takes
    // ("sub/deeper", "" for the login folder itself); "" when lost.
    std::string path() const;
    // Whether this way goes on from `start`: start's steps first, then only steps into listed
    // folders, so as many ".." lead back to it.
    bool extendsByListedFolders(const FolderWay& start) const;

    bool operator==(const FolderWay&) const = default;

private:
    std::string named_;
    std::vector<Step> steps_;
    std::string namedStart_;
    bool lost_ = false;
};

} // namespace qarvo
