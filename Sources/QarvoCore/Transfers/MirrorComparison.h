#pragma once
// Compares the two trees of a mirror by relative path and date and plans the packets that make
// the deletion side a copy of the source side: deletions first, then folders and transfers.
#include "Settings/Options.h"
#include "Transfers/MirrorTree.h"
#include "Transfers/TransPacket.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qarvo {

struct MirrorComparison {
    struct Settings {
        Options options{};
        std::string startFolder = "/";
        std::filesystem::path localDir{};
        // A NonStop host whose start folder is a Guardian path: every file carries file code 0.
        bool guardian = false;
    };
    struct Plan {
        std::vector<TransPacket> packets{};
        // Lines for the task log: names left alone for safety, names that cannot be local names.
        std::vector<std::string> notes{};
    };

    // Local to remote. The trees' flags are left as the comparison set them.
    static Plan upload(MirrorTree& local, MirrorTree& remote, const Settings& settings);
    // Remote to local.
    static Plan download(MirrorTree& remote, MirrorTree& local, const Settings& settings);
    // The debug listing of both trees after a comparison, one text per line.
    static std::vector<std::string> dump(const MirrorTree& local, const MirrorTree& remote);
};

} // namespace qarvo
