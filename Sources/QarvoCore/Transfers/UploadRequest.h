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
    // Remote folder path → what its listing showed.
    using Listings = std::map<std::string, std::vector<FileItem>>;

    // The entries of `from` with the remote names the case option gives them; drives are skipped.
    static std::vector<Choice> choose(const std::vector<FileItem>& items, const std::filesystem::path& from,
                                      const Options& options);
    // Walks the chosen items (a folder before its contents, names in code-point order) into
    // packets; `targets` gets the remote path of every folder.
    static std::vector<TransPacket> walk(const std::vector<Choice>& chosen, const std::string& startFolder,
                                         const Walk& walk, std::vector<std::string>& targets);
    // Lists the start folder and every target folder that can be entered into `listings`, then
    // goes back to the start folder (whose failure is thrown, the listings kept).
    static void listTargets(FTPClient& client, const std::vector<std::string>& targets, bool dotFiles,
                            const std::string& startFolder, Listings& listings);
    static ExistsRule::Outcome checkExistence(std::vector<TransPacket> packets, const Listings& listings,
                                              const Options& options, const ExistsRule::Ask& ask);

    // The permission of the first defAttrList pattern that matches the name.
    static std::optional<int> defaultAttribute(const std::string& name, const std::vector<std::string>& list);
    // The permission of new remote folders (folderAttr, folderAttrNum).
    static std::optional<int> folderAttribute(const Options& options);
    static std::optional<int> octal(const std::string& digits);
};

} // namespace qarvo
