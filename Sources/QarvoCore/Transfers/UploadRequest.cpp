#include "Transfers/UploadRequest.h"

#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "Settings/AppLanguage.h"
#include "Settings/Wildcard.h"
#include "Text/FileNameCodec.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/LocalFolder.h"
#include "Transfers/NameText.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

namespace qarvo {
namespace fs = std::filesystem;
using Command = TransPacket::Command;

namespace {

struct WalkState {
    const UploadRequest::Walk& settings;
    std::vector<TransPacket>& packets;
    std::vector<std::string>& targets;
};

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "" for a name relative to a start folder the server would not name.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void walkItem(WalkState& state, const fs::path& local, const std::string& remote) {
    const auto& settings = state.settings;
    const std::string name = local.filename().string();
    if (settings.options.dispIgnoreHide && !name.empty() && name.front() == '.') return;
    struct stat st {};
    const bool found = ::lstat(local.c_str(), &st) == 0;
    const bool link = found && S_ISLNK(st.st_mode);
    const bool resolved = found && (!link || ::stat(local.c_str(), &st) == 0);
    if (resolved && S_ISDIR(st.st_mode)) {
        if (link) {
            // A link may lead back up the tree; what it points to is not this folder's content.
            if (settings.log)
                settings.log(L("フォルダへのリンクは送りません: ", "Folder link skipped: ") + local.string());
            return;
        }
        state.packets.push_back({.command = Command::mkdRemote,
                                 .remote = remote,
                                 .local = local,
                                 .attr = UploadRequest::folderAttribute(settings.options)});
        state.targets.push_back(remote);
        for (const auto& child : LocalFolder::sortedNames(local).value_or(std::vector<std::string>{}))
            walkItem(
                state, local / child,
                DownloadRequest::joinRemote(remote, NameText::convertCase(child, settings.options.fnameCnv)));
        return;
    }
    std::optional<int> fileCode;
    if (settings.guardian)
        if (auto code = settings.fileCodes.find(lastComponent(remote)); code != settings.fileCodes.end())
            fileCode = code->second;
    state.packets.push_back({
        .command = Command::stor,
        .remote = remote,
        .local = local,
        .ascii = DownloadRequest::isAsciiTransfer(name, settings.transMode, settings.options),
        .size = resolved ? static_cast<std::int64_t>(st.st_size) : 0,
        .time = resolved ? std::optional(std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec)))
                         : std::nullopt,
        .attr = UploadRequest::defaultAttribute(name, settings.options.defAttrList),
        .tandemFileCode = fileCode,
    });
}

// The file of that name in its folder's listing; a folder of the same name is no existing file.
const FileItem* listedFile(const UploadRequest::Listings& listings, const std::string& remote) {
    const auto listing = listings.listed.find(parentFolder(remote));
    if (listing == listings.listed.end()) return nullptr;
    // The server lists a name written with a JIS form in its CP932 form.
    const std::string name = FileNameCodec::comparableName(lastComponent(remote));
    for (const auto& item : listing->second)
        if (!item.isDirectory && FileNameCodec::comparableName(item.name) == name) return &item;
    return nullptr;
}

// Changes into a folder to list it. A start folder the server would not name cannot be come back to
// by path: it is listed where the session stands, and the folders below it are known only when
// absent from that listing.
bool enterToList(FTPClient& client, const std::string& folder, const std::string& startFolder) {
    if (startFolder.empty()) return folder == startFolder;
    try {
        client.changeDirectory(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A folder the walk creates: its parent's listing lacks it, or the parent is such a folder too.
bool knownAbsent(const UploadRequest::Listings& listings, const std::set<std::string>& absent,
                 const std::string& folder) {
    const std::string parent = parentFolder(folder);
    if (absent.contains(parent)) return true;
    const auto listing = listings.listed.find(parent);
    if (listing == listings.listed.end() || parent == folder) return false;
    const std::string name = FileNameCodec::comparableName(lastComponent(folder));
    return std::none_of(listing->second.begin(), listing->second.end(), [&](const FileItem& item) {
        return item.isDirectory && FileNameCodec::comparableName(item.name) == name;
    });
}

// The file as the server tells it when asked by name: its size or its date, none when absent.
std::optional<FileItem> askedFile(FTPClient& client, const std::string& remote, bool bySize, bool byTime) {
    FileItem item{.name = lastComponent(remote)};
    if (bySize) item.size = client.size(remote).value_or(-1);
    if (item.size < 0 && byTime)
        if (auto date = client.modificationTime(remote))
            item.date = std::chrono::floor<std::chrono::seconds>(*date);
    if (item.size < 0 && !item.date) return std::nullopt;
    return item;
}

// vsftpd lists a folder it lets us write but not read as empty: the files going there are asked
// for one by one before the empty listing is believed.
void askInEmptyFolders(FTPClient& client, const std::vector<TransPacket>& packets,
                       UploadRequest::Listings& listings) {
    std::set<std::string> empty;
    for (const auto& [folder, items] : listings.listed)
        if (items.empty()) empty.insert(folder);
    if (empty.empty()) return;
    const bool ssh = client.activeProtocol() != static_cast<int>(HostSetting::protocolFTP);
    const bool bySize = ssh || client.features().contains("SIZE");
    const bool byTime = !ssh && client.features().contains("MDTM");
    // Sizes in ASCII mode are refused by some servers (proftpd): that would read as no file.
    if (bySize) client.setType("I");
    for (const auto& packet : packets) {
        const std::string folder = parentFolder(packet.remote);
        if (packet.command != Command::stor || !empty.contains(folder) || listings.unknown.contains(folder))
            continue;
        if (!bySize && !byTime) {
            listings.unknown.insert(folder);
            continue;
        }
        if (auto item = askedFile(client, packet.remote, bySize, byTime))
            listings.listed[folder].push_back(std::move(*item));
    }
}

} // namespace

std::vector<UploadRequest::Choice> UploadRequest::choose(const std::vector<FileItem>& items,
                                                         const fs::path& from, const Options& options) {
    std::vector<Choice> chosen;
    for (const auto& item : items)
        if (!item.isDrive)
            chosen.push_back({from / item.name, NameText::convertCase(item.name, options.fnameCnv)});
    return chosen;
}

std::vector<TransPacket> UploadRequest::walk(const std::vector<Choice>& chosen,
                                             const std::string& startFolder, const Walk& settings,
                                             std::vector<std::string>& targets) {
    std::vector<TransPacket> packets;
    WalkState state{settings, packets, targets};
    for (const auto& choice : chosen) {
        const std::string& name = choice.remoteName;
        walkItem(state, choice.local,
                 !name.empty() && name.front() == '/' ? name
                                                      : DownloadRequest::joinRemote(startFolder, name));
    }
    return packets;
}

void UploadRequest::listTargets(FTPClient& client, const std::vector<std::string>& targets, bool dotFiles,
                                const std::string& startFolder, const std::vector<TransPacket>& packets,
                                Listings& listings) {
    // The start folder too: files the pane hides (a filter, dot files) exist all the same.
    std::vector<std::string> folders{startFolder};
    folders.insert(folders.end(), targets.begin(), targets.end());
    std::set<std::string> absent;
    for (const auto& folder : folders) {
        if (!enterToList(client, folder, startFolder)) {
            if (knownAbsent(listings, absent, folder))
                absent.insert(folder);
            else
                listings.unknown.insert(folder);
            continue;
        }
        try {
            listings.listed[folder] = client.list(dotFiles);
        } catch (const std::exception&) {
            listings.unknown.insert(folder);
        }
    }
    askInEmptyFolders(client, packets, listings);
    RemoteTreeWalk::returnTo(client, startFolder);
}

ExistsRule::Outcome UploadRequest::checkExistence(std::vector<TransPacket> packets, const Listings& listings,
                                                  const Options& options, const ExistsRule::Ask& ask) {
    ExistsRule::Outcome outcome;
    ExistsRule::Run run(TransPacket::savedMode(options.upExistMode), options.dispTimeSeconds, ask);
    for (auto& packet : packets) {
        const bool checked = packet.command == Command::stor && options.sendMode == 1;
        const FileItem* existing = checked ? listedFile(listings, packet.remote) : nullptr;
        const bool unknown = checked && listings.unknown.contains(parentFolder(packet.remote));
        if (!existing && !unknown) {
            outcome.packets.push_back(std::move(packet));
            continue;
        }
        const bool decided = existing ? run.decide(std::move(packet), existing->size, existing->date, outcome)
                                      : run.decide(std::move(packet), -1, std::nullopt, outcome);
        if (!decided) return {.cancelled = true};
    }
    return outcome;
}

std::optional<int> UploadRequest::defaultAttribute(const std::string& name,
                                                   const std::vector<std::string>& list) {
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
        if (Wildcard::match(list[i], name)) return octal(list[i + 1]);
    return std::nullopt;
}

std::optional<int> UploadRequest::folderAttribute(const Options& options) {
    if (!options.folderAttr || options.folderAttrNum < 0) return std::nullopt;
    return octal(std::to_string(options.folderAttrNum));
}

std::optional<int> UploadRequest::octal(const std::string& digits) {
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + (c - '0');
    }
    return value;
}

} // namespace qarvo
