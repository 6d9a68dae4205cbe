#pragma once
// What one command queued (a download, an upload, a mirror): the host its packets were made for,
// with the password and session set-up a worker connects with, the options of that moment, and
// the answers the user gave for all of its files. Every packet of the request, retries included,
// refers to the one record, so nothing of it follows the window to another host or request.
#include "Session/FolderWay.h"
#include "Settings/HostSetting.h"
#include "Settings/Options.h"
#include "Transfers/TransPacket.h"

#include <functional>
#include <optional>
#include <string>

namespace qarvo {

class FTPClient;

struct TransferRequest {
    HostSetting host{};
    std::string password{};
    // Where the window's session stood: packets of an unnamed folder name files relative to it, so a
    // worker with a session of its own goes there first. A named folder's packets name full paths.
    FolderWay folder = FolderWay::named("/");
    Options options{};
    // Main thread: callbacks and text codes for a worker's new session of this host.
    std::function<void(FTPClient&)> configureClient{};

    // Answers for all files; read and written under the queue's lock.
    std::optional<TransPacket::Mode> errorModeForAll{};
    bool deleteAll = false;

    // Packets of both requests may share workers: same server, same login.
    bool sameHost(const TransferRequest& other) const {
        return host == other.host && password == other.password;
    }
};

} // namespace qarvo
