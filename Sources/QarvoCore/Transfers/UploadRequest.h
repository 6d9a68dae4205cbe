#pragma once
// An upload request without its dialogs: the local walk that builds the packets, the listing of
// the remote folders they go into, and the exists rules against those listings.
#include "Settings/Options.h"
#include "Text/FileItem.h"
#include "Transfers/ExistsRule.h"
#include "Transfers/TransPacket.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;

struct UploadRequest {
    struct Choice {
        std::filesystem::path local{};
        std::string remoteName{};
    };
    struct Walk {
        std::string transMode = "X";
        Options options{};
        // A NonStop host in a Guardian folder: file codes typed for remote names.
        bool guardian = false;
        std::map<std::string, int> fileCodes{};
        // Lines for the task log (a folder link that is not followed).
        std::function<void(const std::string& line)> log{};
    };
    struct Listings {
        // Remote folder path → what its listing showed.
        std::map<std::string, std::vector<FileItem>> listed{};
        // Folders whose contents nobody knows: the listing failed, or the folder could not be
        // entered although its parent's listing shows it. Any file there may exist.
        std::set<std::string> unknown{};
    };

    // The entries of `from` with the remote names the case option gives them; drives are skipped.
    static std::vector<Choice> choose(const std::vector<FileItem>& items, const std::filesystem::path& from,
                                      const Options& options);
    // Walks the chosen items (a folder before its contents, names in code-point order) into
    // packets; `targets` gets the remote path of every folder.
    static std::vector<TransPacket> walk(const std::vector<Choice>& chosen, const std::string& startFolder,
                                         const Walk& walk, std::vector<std::string>& targets);
    // Lists the start folder and every target folder that can be entered into `listings`, then
    // goes back to the start folder (whose failure is thrown, the listings kept). A folder that
    // cannot be entered counts as absent only when its parent's listing lacks it (or the parent
    // is absent itself); otherwise it, like one whose listing fails, is unknown. A listing that
    // came back empty is not believed: each file of `packets` going there is asked for by name
    // (SIZE, else MDTM), and with neither the folder is unknown.
    static void listTargets(FTPClient& client, const std::vector<std::string>& targets, bool dotFiles,
                            const std::string& startFolder, const std::vector<TransPacket>& packets,
                            Listings& listings);
    // Files into an unknown folder are asked about as existing ones (size and date unknown).
    static ExistsRule::Outcome checkExistence(std::vector<TransPacket> packets, const Listings& listings,
                                              const Options& options, const ExistsRule::Ask& ask);

    // The permission of the first defAttrList pattern that matches the name.
    static std::optional<int> defaultAttribute(const std::string& name, const std::vector<std::string>& list);
    // The permission of new remote folders (folderAttr, folderAttrNum).
    static std::optional<int> folderAttribute(const Options& options);
    static std::optional<int> octal(const std::string& digits);
};

} // namespace qarvo
