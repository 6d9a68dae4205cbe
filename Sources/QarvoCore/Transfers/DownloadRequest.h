#pragma once
// A download request without its dialogs: the local names of the chosen remote entries, the walk
// of the remote folders on the connection queue that builds the packets, and the exists rules.
#include "FTP/RemoteTreeWalk.h"
#include "Settings/Options.h"
#include "Text/FileItem.h"
#include "Transfers/ExistsRule.h"
#include "Transfers/LocalName.h"
#include "Transfers/TransPacket.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;

struct DownloadRequest {
    struct Choice {
        FileItem item{};
        std::string localName{};
    };
    struct Walk {
        std::filesystem::path base{};
        bool dotFiles = true;
        // A NonStop host in the automatic transfer mode: the file code decides ASCII.
        bool nonStopAutomatic = false;
        std::string transMode = "X";
        Options options{};
        // A listed name that cannot stand as a local name; the entry is skipped.
        std::function<void(const std::string& name)> invalidName{};
        // Reports, questions and stop of a long walk; none: the walk runs to its end unwatched.
        const RemoteTreeWalk::Watch* watch = nullptr;
    };

    static LocalName::Rules nameRules(const Options& options) {
        return {options.vaxSemicolon, options.fnameCnv};
    }
    // The entries with the local names the rules give them.
    static std::vector<Choice> choose(const std::vector<FileItem>& items, const Options& options);
    // Walks the chosen folders (a folder before its contents) and returns the packets; the session
    // ends in the folder it started from. A folder nested too deep or walked already is left out
    // with a log line, so a server that lists a folder in itself cannot keep the walk going.
    // Throws the session's first error.
    static std::vector<TransPacket> walk(FTPClient& client, const std::vector<Choice>& chosen,
                                         const Walk& walk);
    static ExistsRule::Outcome checkExistence(std::vector<TransPacket> packets, const Options& options,
                                              const ExistsRule::Ask& ask);
    // "A" every file ASCII, "I" none, anything else by the option's name patterns.
    static bool isAsciiTransfer(const std::string& name, const std::string& transMode,
                                const Options& options);
    // A folder path and a name joined with exactly one "/".
    static std::string joinRemote(const std::string& folder, const std::string& name);
};

} // namespace qarvo
