#include "Transfers/UploadRequest.h"

#include "FTP/FTPClient.h"
#include "Settings/AppLanguage.h"
#include "Settings/Wildcard.h"
#include "Transfers/DownloadRequest.h"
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

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Names in code-point order of their composed forms, so "B" comes before "a".
std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> keyed;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        keyed.emplace_back(NameText::composed(name), std::move(name));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
    return names;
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
        for (const auto& child : sortedNames(local))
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

UploadRequest::Listings UploadRequest::listTargets(FTPClient& client, const std::vector<std::string>& targets,
                                                   bool dotFiles, const std::string& startFolder) {
    Listings listings;
    // The start folder too: files the pane hides (a filter, dot files) exist all the same.
    std::vector<std::string> folders{startFolder};
    folders.insert(folders.end(), targets.begin(), targets.end());
    for (const auto& folder : folders) {
        try {
            client.changeDirectory(folder);
        } catch (const std::exception&) {
            continue; // not on the server yet: nothing there to ask about
        }
        try {
            listings[folder] = client.list(dotFiles);
        } catch (const std::exception&) {
            listings[folder] = {};
        }
    }
    if (client.currentDirectory() != startFolder) client.changeDirectory(startFolder);
    return listings;
}

ExistsRule::Outcome UploadRequest::checkExistence(std::vector<TransPacket> packets, const Listings& listings,
                                                  const Options& options, const ExistsRule::Ask& ask) {
    ExistsRule::Outcome outcome;
    bool asking = true;
    // The last answer is the saved mode from then on, as the application stores it in the options.
    ExistsRule::Mode saved = TransPacket::savedMode(options.upExistMode);
    for (auto& packet : packets) {
        const FileItem* existing = nullptr;
        if (packet.command == Command::stor && options.sendMode == 1) {
            if (auto listing = listings.find(parentFolder(packet.remote)); listing != listings.end()) {
                const std::string name = lastComponent(packet.remote);
                auto found =
                    std::find_if(listing->second.begin(), listing->second.end(), [&](const FileItem& item) {
                        return item.name == name && !item.isDirectory;
                    });
                if (found != listing->second.end()) existing = &*found;
            }
        }
        if (!existing) {
            outcome.packets.push_back(std::move(packet));
            continue;
        }
        packet.existSize = std::max<std::int64_t>(existing->size, 0);
        ExistsRule::Mode mode = saved;
        if (asking && ask) {
            const auto answer = ask({packet.remote, mode, existing->size > 0 && !packet.ascii});
            if (!answer) return {.cancelled = true};
            mode = saved = answer->mode;
            packet.remote = answer->path;
            asking = !answer->forAll;
        }
        packet.mode = ExistsRule::resolve(mode, packet.existSize, packet.size, packet.time, existing->date,
                                          ExistsRule::granularity(options.dispTimeSeconds));
        if (packet.mode == ExistsRule::Mode::ignore)
            outcome.skipped.push_back(packet.local.filename().string());
        else
            outcome.packets.push_back(std::move(packet));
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
