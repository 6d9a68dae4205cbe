#pragma once
// The two walks of a mirror: the remote tree below the session's current folder (on the
// connection queue) and the local tree below a folder, each into a MirrorTree.
#include "FTP/RemoteTreeWalk.h"
#include "Settings/Options.h"
#include "Transfers/MirrorTree.h"

#include <filesystem>
#include <string>

namespace qarvo {

class FTPClient;

struct MirrorWalk {
    // Throws the first error of a change of folder or a listing; the session then still goes back
    // to the folder it started in when it can. Remote links are never walked; a folder nested too
    // deep or walked already is logged and recorded as unread.
    static MirrorTree remote(FTPClient& client, bool dotFiles, const RemoteTreeWalk::Watch* watch = nullptr);
    // Never fails: what cannot be read is recorded as unknown. Folder links are not walked.
    static MirrorTree local(const std::filesystem::path& folder, const Options& options);
};

} // namespace qarvo
