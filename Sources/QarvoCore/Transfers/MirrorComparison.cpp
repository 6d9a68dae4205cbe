#include "Transfers/MirrorComparison.h"

#include "Settings/AppLanguage.h"
#include "Settings/Wildcard.h"
#include "Text/FileNameCodec.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/LocalName.h"
#include "Transfers/NameText.h"
#include "Transfers/UploadRequest.h"

#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace qarvo {
using Command = TransPacket::Command;
using Date = std::chrono::sys_seconds;

namespace {

bool matchesAny(const std::vector<std::string>& patterns, const std::string& name) {
    for (const auto& pattern : patterns)
        if (Wildcard::match(pattern, name)) return true;
    return false;
}

// What the source walk did not see: a deletion-side item at or below such a path was never
// compared and must stay.
class Unseen {
public:
    Unseen(const MirrorTree& source, bool lower) : lower_(lower) {
        for (const auto& path : source.skipped)
            skipped_.insert(key(path));
        for (const auto& path : source.unreadFolders)
            unread_.insert(key(path));
    }
    // Names written with a JIS form list back in the CP932 form, so both sides fold to that form.
    std::string key(const std::string& path) const {
        std::string folded = lower_ ? NameText::lower(path) : path;
        // The JIS and CP932 pairs are all outside ASCII.
        return NameText::isAscii(folded) ? folded : FileNameCodec::comparableName(folded);
    }
    bool covers(const std::string& key) const {
        if (skipped_.empty() && unread_.empty()) return false;
        if (skipped_.count(key) || unread_.count("")) return true;
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            const std::string folder = key.substr(0, slash);
            if (skipped_.count(folder) || unread_.count(folder)) return true;
        }
        return false;
    }

private:
    bool lower_;
    std::unordered_set<std::string> skipped_;
    std::unordered_set<std::string> unread_;
};

Date startOfDay(Date date) {
    std::time_t seconds = static_cast<std::time_t>(date.time_since_epoch().count());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    parts.tm_isdst = -1;
    return Date(std::chrono::seconds(std::mktime(&parts)));
}

// The dates of a file pair as the comparison sees them: a missing one is the distant past; a
// remote date that has only a day compares days (uploads), otherwise both compare at the step the
// listing is exact to, so a listing in minutes does not look older than a local file with seconds.
std::pair<Date, Date> comparableDates(const MirrorEntry& source, const MirrorEntry& target, bool upload,
                                      int precision) {
    const Date past = Date::min();
    Date s = source.date.value_or(past), t = target.date.value_or(past);
    const MirrorEntry& remote = upload ? target : source;
    if (upload && !remote.hasTime) {
        if (source.date) s = startOfDay(s);
        if (target.date) t = startOfDay(t);
    } else if (precision > 1) {
        if (source.date) s = Date(std::chrono::floor<std::chrono::minutes>(s));
        if (target.date) t = Date(std::chrono::floor<std::chrono::minutes>(t));
    }
    return {s, t};
}

// A clock or a listing that is years off makes one side win every comparison; the log says why.
bool inTheFuture(const MirrorEntry& entry) {
    // In seconds: a clock in nanoseconds ends in the year 2262, well before a listing's years.
    const Date tomorrow =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::days(1);
    return entry.date && *entry.date > tomorrow;
}

void excludeFromDeletion(MirrorTree& target, const Options& options) {
    auto& entries = target.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].flag || options.mirrorNoDel.empty() ||
            !matchesAny(options.mirrorNoDel, entries[i].name()))
            continue;
        entries[i].flag = false;
        if (entries[i].isDirectory) MirrorEntry::clearFlagsBelow(entries, i);
    }
}

void compare(MirrorTree& source, MirrorTree& target, bool upload, const Options& options,
             std::vector<std::string>& notes) {
    const bool lower = options.mirrorFnameCnv;
    const Unseen unseen(source, lower);
    // Nor is anything copied over what the deletion side's walk did not see.
    const Unseen unseenTarget(target, lower);
    excludeFromDeletion(target, options);
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(target.entries.size());
    for (std::size_t i = 0; i < target.entries.size(); ++i) {
        const auto [at, added] = index.try_emplace(unseen.key(target.entries[i].path), i);
        if (added) continue;
        // Twins that the key folds together: the later is the counterpart, the earlier may go.
        const std::string& earlier = target.entries[at->second].path;
        if (earlier != target.entries[i].path)
            notes.push_back(L("同じ名前として比較します: ", "Compared as one name: ") + earlier + ", " +
                            target.entries[i].path);
        at->second = i;
    }
    const int precision = upload ? target.datePrecision : source.datePrecision;
    // By deletion-side position: the counterparts found.
    std::vector<bool> matched(target.entries.size());
    auto& entries = source.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MirrorEntry& entry = entries[i];
        if (!entry.flag) continue;
        if (!options.mirrorNoTrn.empty() && matchesAny(options.mirrorNoTrn, entry.name())) {
            entry.flag = false;
            if (entry.isDirectory) MirrorEntry::clearFlagsBelow(entries, i);
            continue;
        }
        const std::string key = unseen.key(entry.path);
        if (unseenTarget.covers(key)) {
            entry.flag = false;
            if (entry.isDirectory) MirrorEntry::clearFlagsBelow(entries, i);
            notes.push_back(L("比較できないので転送しません: ", "Not compared, not transferred: ") +
                            entry.path);
            continue;
        }
        const auto found = index.find(key);
        if (found == index.end()) continue;
        MirrorEntry& counterpart = target.entries[found->second];
        if (entry.isDirectory != counterpart.isDirectory) continue;
        counterpart.flag = false;
        matched[found->second] = true;
        if (entry.isDirectory) {
            entry.flag = false;
            continue;
        }
        const auto [s, t] = comparableDates(entry, counterpart, upload, precision);
        entry.flag = t < s;
        if (inTheFuture(entry) || inTheFuture(counterpart))
            notes.push_back(L("未来の日付で比較しました: ", "Compared with a date in the future: ") +
                            entry.path);
    }
    std::unordered_set<std::string> ownUnread(target.unreadFolders.begin(), target.unreadFolders.end());
    for (auto& entry : target.entries) {
        if (!entry.flag) continue;
        const std::string key = unseen.key(entry.path);
        // A counterpart is the last entry of its key; an earlier one of the same path is its twin.
        const std::size_t last = index.at(key);
        if (matched[last] && target.entries[last].path == entry.path) {
            entry.flag = false;
            notes.push_back(L("同じ名前が二度あるので削除しません: ", "Listed twice, not deleted: ") +
                            entry.path);
        } else if (unseen.covers(key) || ownUnread.count(entry.path)) {
            entry.flag = false;
            notes.push_back(L("比較できないので削除しません: ", "Not compared, not deleted: ") + entry.path);
        }
    }
}

template <typename Make>
void deletionsFirst(const std::vector<MirrorEntry>& entries, Make make, std::vector<TransPacket>& packets) {
    for (const auto& entry : entries)
        if (entry.flag && !entry.isDirectory) packets.push_back(make(entry));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->flag && it->isDirectory) packets.push_back(make(*it));
}

std::optional<int> fileCode(const MirrorComparison::Settings& settings) {
    return settings.guardian ? std::optional<int>(0) : std::nullopt;
}

// The tree's relative paths below `root`, joined as a folder and a name are, each tail changed by
// `change` when there is one; the packets of one folder's contents share the folder's path.
SharedPath::Rebase rootedAt(const std::string& root,
                            std::function<std::string(std::string_view)> change = {}) {
    return SharedPath::Rebase(root, [root, change](std::string_view tail, bool first) {
        const std::string name = change ? change(tail) : std::string(tail);
        return std::optional(first ? DownloadRequest::joinRemote(root, name).substr(root.size()) : name);
    });
}

std::string dumpDate(const std::optional<Date>& date) {
    if (!date) return "";
    std::time_t seconds = static_cast<std::time_t>(date->time_since_epoch().count());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S.000", &parts);
    return text;
}

} // namespace

MirrorComparison::Plan MirrorComparison::upload(MirrorTree& local, MirrorTree& remote,
                                                const Settings& settings) {
    const Options& options = settings.options;
    Plan plan;
    compare(local, remote, true, options, plan.notes);
    const SharedPath localDir = settings.localDir;
    auto remotePath = rootedAt(settings.startFolder);
    deletionsFirst(
        remote.entries,
        [&](const MirrorEntry& entry) {
            return TransPacket{.command = entry.isDirectory ? Command::rmdRemote : Command::deleteRemote,
                               .remote = *remotePath(entry.path),
                               .local = localDir};
        },
        plan.packets);
    std::function<std::string(std::string_view)> lower;
    if (options.mirrorFnameCnv) lower = NameText::lower;
    auto remoteName = rootedAt(settings.startFolder, lower);
    auto localPath = rootedAt(settings.localDir.string());
    for (const auto& entry : local.entries) {
        if (!entry.flag) continue;
        const SharedPath remote = *remoteName(entry.path);
        if (entry.isDirectory) {
            plan.packets.push_back({.command = Command::mkdRemote,
                                    .remote = remote,
                                    .local = localDir,
                                    .attr = UploadRequest::folderAttribute(options)});
            continue;
        }
        const std::string name = entry.name();
        plan.packets.push_back({.command = Command::stor,
                                .remote = remote,
                                .local = *localPath(entry.path),
                                .ascii = DownloadRequest::isAsciiTransfer(name, options.transMode, options),
                                .size = entry.size,
                                .time = entry.date,
                                .attr = UploadRequest::defaultAttribute(name, options.defAttrList),
                                .noTransfer = options.mirrorNoTransferContents,
                                .tandemFileCode = fileCode(settings)});
    }
    return plan;
}

MirrorComparison::Plan MirrorComparison::download(MirrorTree& remote, MirrorTree& local,
                                                  const Settings& settings) {
    const Options& options = settings.options;
    Plan plan;
    compare(remote, local, false, options, plan.notes);
    auto localPath = rootedAt(settings.localDir.string());
    deletionsFirst(
        local.entries,
        [&](const MirrorEntry& entry) {
            return TransPacket{.command = entry.isDirectory ? Command::rmdLocal : Command::deleteLocal,
                               .local = *localPath(entry.path)};
        },
        plan.packets);
    const LocalName::Rules rules{options.vaxSemicolon, options.mirrorFnameCnv ? 1 : 0};
    // Names by the download rules, each a safe component as a local name must be; a folder whose
    // name cannot be one leaves out everything below it.
    const std::string localRoot = settings.localDir.string();
    SharedPath::Rebase localName(
        localRoot, [&](std::string_view tail, bool first) -> std::optional<std::string> {
            const std::string names = LocalName::convert(first ? tail : tail.substr(1), rules);
            if (!LocalName::belowFolder({}, names)) return std::nullopt;
            return first ? DownloadRequest::joinRemote(localRoot, names).substr(localRoot.size())
                         : "/" + names;
        });
    auto remotePath = rootedAt(settings.startFolder);
    for (const auto& entry : remote.entries) {
        if (!entry.flag) continue;
        const auto local = localName(entry.path);
        if (!local) {
            plan.notes.push_back(L("ローカルの名前にできません: ", "Invalid local path: ") + entry.path);
            continue;
        }
        if (entry.isDirectory) {
            plan.packets.push_back({.command = Command::mkdLocal, .local = *local});
            continue;
        }
        plan.packets.push_back(
            {.command = Command::retr,
             .remote = *remotePath(entry.path),
             .local = *local,
             .ascii = DownloadRequest::isAsciiTransfer(entry.name(), options.transMode, options),
             .size = entry.size,
             .time = entry.date,
             .noTransfer = options.mirrorNoTransferContents,
             .tandemFileCode = fileCode(settings),
             .sizeInBytes = entry.sizeInBytes});
    }
    return plan;
}

std::vector<std::string> MirrorComparison::dump(const MirrorTree& local, const MirrorTree& remote) {
    std::vector<std::string> lines{"---- MIRROR FILE LIST ----"};
    auto add = [&](const char* label, const MirrorEntry& entry) {
        lines.push_back(std::string(label) + " : " + (entry.flag ? "YES" : "NO ") + " " +
                        (entry.isDirectory ? "DIR " : "FILE") + " [" + dumpDate(entry.date) + "] " +
                        entry.path);
    };
    for (const auto& entry : local.entries)
        add("LOCAL ", entry);
    for (const auto& entry : remote.entries)
        add("REMOTE", entry);
    lines.push_back("---- END ----");
    return lines;
}

} // namespace qarvo
