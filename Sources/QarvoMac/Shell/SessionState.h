#pragma once
// What the window knows of its session between queue steps: each step on the connection queue
// takes this snapshot, so the UI thread never calls into a session that a step may be using.
#include "Session/FolderWay.h"

#include <string>

namespace qarvo {

class FTPClient;

struct SessionState {
    bool connected = false;
    bool secure = false;
    std::string currentDirectory{};
    // How a new login reaches the folder: named, an unnamed folder's way from the login folder, or
    // lost.
    FolderWay folderWay{};
    // The protocol the session settled on after the automatic choice (HostSetting's sshProtocol).
    int activeProtocol = 0;
    // The user allowed a plain login over this session; its transfer connections need not ask.
    bool plainLoginApproved = false;
    // The user allowed clear data connections on this TLS session; the same for them.
    bool clearDataApproved = false;
    // The password the session logged in with, one typed at a prompt included: for this session's
    // own further connections only, never stored.
    std::string password{};

    // Read on the connection queue, after the step's work.
    static SessionState of(const FTPClient& client);
};

} // namespace qarvo
