/*
 * Turns chosen remote entries into a flat list of transfer packets and then settles what happens
 * to local files already in their place. The choices from `choose` go to `walk`, which recurses
 * through folders on the connected client and appends to one packet vector. Recursion, packets and
 * the loop guard share one state object, and the client's current directory moves along with the
 * walk. `checkExistence` takes the finished list afterwards and passes the downloads that meet an
 * existing file through the exists rules.
 */
#include "Transfers/DownloadRequest.h"

#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "FTP/Tandem.h"
#include "Platform/SafeName.h"

#include <chrono>
#include <sys/stat.h>

namespace qarvo {
namespace fs = std::filesystem;
using Command = TransPacket::Command;

namespace {

// Lives for one `walk` call. The references point at that call's arguments and packet vector, so
// the state must not outlive it.
struct WalkState {
    FTPClient& client;
    const DownloadRequest::Walk& settings;
    std::vector<TransPacket>& packets;
    RemoteTreeWalk guard;
};

// What `DownloadRequest::joinRemote` adds to the folder.
std::string remoteTail(const std::string& folder, const std::string& name) {
    // The tail is cut from the joined path so that the slash rule stays in one place: "/pub" and
    // "a" give "/a", while "/" and "a" give just "a".
    return DownloadRequest::joinRemote(folder, name).substr(folder.size());
}

// A child's paths extend its folder's, which the packets of the whole subtree share.
void walkItem(WalkState& state, const FileItem& item, const SharedPath& remote, const SharedPath& local) {
    const auto& settings = state.settings;
    if (RemoteTreeWalk::isFolder(item)) {
        const std::string remoteText = remote.string();
        // A folder the guard does not let the walk into is left out whole, with its log line.
        if (!state.guard.enterPath(remoteText)) return;
        // Pushed before the children, so the local folder's packet precedes every packet that
        // writes into it.
        state.packets.push_back({.command = Command::mkdLocal, .remote = remote, .local = local});
        // `list` takes no path, so it depends on `enterPath` having succeeded first. The listing
        // and its unsafe names are both used up before the recursion below lists again on the same
        // client.
        const std::vector<FileItem> children = state.client.list(settings.dotFiles);
        if (settings.invalidName)
            for (const std::string& name : state.client.unsafeNames())
                settings.invalidName(name);
        for (const FileItem& child : children) {
            // One safe component in a folder of a safe path stays inside the chosen folder.
            const std::string localName =
                LocalName::convert(child.name, DownloadRequest::nameRules(settings.options));
            // Both names are tested because conversion can change the name. A rejected child is
            // dropped with its whole subtree, and its siblings go on.
            if (!SafeName::isSingleComponent(child.name) || !SafeName::isSingleComponent(localName)) {
                if (settings.invalidName) settings.invalidName(child.name);
                continue;
            }
            walkItem(state, child, SharedPath::extended(remote, remoteTail(remoteText, child.name)),
                     SharedPath::extended(local, "/" + localName));
        }
        // Pairs with the successful `enterPath` above; a refused folder returns earlier and must
        // not reach this. An exception also bypasses it, which `walk` makes up for.
        state.guard.leavePath();
        return;
    }
    // With `nonStopAutomatic` set, neither `transMode` nor the name patterns are consulted; an
    // entry without a file code passes on as an empty optional.
    const bool ascii =
        settings.nonStopAutomatic
            ? Tandem::isAscii(item.fileCode ? std::optional<int>(int(*item.fileCode)) : std::nullopt)
            : DownloadRequest::isAsciiTransfer(item.name, settings.transMode, settings.options);
    // The size and time recorded here are what the "larger" and "newer" modes later compare with
    // the local file.
    state.packets.push_back({.command = Command::retr,
                             .remote = remote,
                             .local = local,
                             .ascii = ascii,
                             .size = item.size,
                             .time = item.date,
                             // A link's listed size is its own (the length of the path it
                             // holds), nothing its target must bring.
                             .sizeInBytes = item.sizeInBytes && !item.isLink});
}

} // namespace

std::vector<DownloadRequest::Choice> DownloadRequest::choose(const std::vector<FileItem>& items,
                                                             const Options& options) {
    std::vector<Choice> chosen;
    for (const auto& item : items)
        chosen.push_back({item, LocalName::convert(item.name, nameRules(options))});
    return chosen;
}

std::vector<TransPacket> DownloadRequest::walk(FTPClient& client, const std::vector<Choice>& chosen,
                                               const Walk& settings) {
    std::vector<TransPacket> packets;
    WalkState state{client, settings, packets, RemoteTreeWalk(client, settings.watch)};
    // Taken before any folder is entered: it is both the base of relative names and the place to
    // return to.
    const std::string start = client.currentDirectory();
    try {
        for (const auto& choice : chosen) {
            // An empty result means the local name has no valid place under the base; that choice
            // is reported and the rest continue.
            const auto local = LocalName::inFolder(settings.base, choice.localName);
            if (!local) {
                if (settings.invalidName) settings.invalidName(choice.item.name);
                continue;
            }
            const std::string& name = choice.item.name;
            walkItem(state, choice.item,
                     !name.empty() && name.front() == '/' ? name : joinRemote(start, name), *local);
        }
    } catch (...) {
        // An error can strike several folders deep, so the session is led back before the error is
        // passed on. The packets gathered so far are lost with it.
        state.guard.climbBackAfterFailure();
        throw;
    }
    RemoteTreeWalk::returnTo(client, start);
    return packets;
}

ExistsRule::Outcome DownloadRequest::checkExistence(std::vector<TransPacket> packets, const Options& options,
                                                    const ExistsRule::Ask& ask) {
    ExistsRule::Outcome outcome;
    ExistsRule::Run run(TransPacket::savedMode(options.existMode), options.dispTimeSeconds, ask);
    for (auto& packet : packets) {
        struct stat existing {};
        // `lstat` does not follow links, so even a dangling link counts as an existing file.
        // Folder packets, a `recvMode` other than 1 and a failed `lstat` bypass the rules, and the
        // packet goes through unchanged.
        if (packet.command != Command::retr || options.recvMode != 1 ||
            ::lstat(packet.local.string().c_str(), &existing) != 0) {
            outcome.packets.push_back(std::move(packet));
            continue;
        }
        const auto localDate = std::chrono::sys_seconds(std::chrono::seconds(existing.st_mtim.tv_sec));
        // Cancelling returns a fresh outcome, so packets already accepted are discarded too.
        if (!run.decide(std::move(packet), existing.st_size, localDate, outcome)) return {.cancelled = true};
    }
    return outcome;
}

bool DownloadRequest::isAsciiTransfer(const std::string& name, const std::string& transMode,
                                      const Options& options) {
    if (transMode == "A") return true;
    if (transMode == "I") return false;
    return options.isAscii(name);
}

std::string DownloadRequest::joinRemote(const std::string& folder, const std::string& name) {
    // An absolute path made up here would point elsewhere; the bare name still resolves against
    // the server's current folder.
    if (folder.empty()) return name; // a folder the server would not name: relative to where it stands
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace qarvo
