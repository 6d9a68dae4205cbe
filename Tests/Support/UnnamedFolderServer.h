#pragma once
// A scripted FTP server that logs in to /home/u and will not name its folders (PWD without quotes),
// or names them only after a drop, or always; with files and folders of the same names in /home/u,
// /home/u/sub, /home/u/sub/deeper, /home/u/deeper and /home/u/other; it records what it did to which
// file or folder by full path.
#include "FTPTestSession.h"
#include "ScriptedServer.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace qarvo::test {

struct UnnamedFolderServer {
    // When PWD names the folder (in quotes).
    enum class Names { never, afterADrop, always };

    // Extra options of listing_ftp_server.py (--drop-after, --vanish).
    explicit UnnamedFolderServer(std::vector<std::string> options = {}, Names names = Names::never);

    // The message of a request relative to a folder the session could not return to.
    static const std::string lostMessage;

    HostSetting host(const std::string& startFolder) const;
    std::unique_ptr<FTPClient> connect(const std::string& startFolder);
    // "RETR /home/u/sub/b.txt", in order.
    std::vector<std::string> acts() const;
    // The changes of folder (CWD, CDUP) of the logins after the first one.
    std::vector<std::string> changesAfterReconnecting() const;

    TempDir dir;
    std::unique_ptr<ScriptedServer> server;
    SessionLog log;
};

} // namespace qarvo::test
