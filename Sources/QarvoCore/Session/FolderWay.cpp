/*
 * Records how a folder can be reached again, as a server-given name, a list of steps or a lost
 * mark. The factories each start one of these forms, take() edits the steps, and path() and
 * extendsByListedFolders() read them.
 */
#include "Session/FolderWay.h"

#include <algorithm>
#include <utility>

namespace qarvo {

FolderWay FolderWay::named(std::string folder) {
    FolderWay way;
    way.named_ = std::move(folder);
    return way;
}

FolderWay FolderWay::lost() {
    FolderWay way;
    way.lost_ = true;
    return way;
}

FolderWay FolderWay::startingAt(std::string namedFolder) {
    FolderWay way;
    // Copied here before the move below empties it; being unlisted, this step is not removed by a
    // following "..".
    way.steps_.push_back({namedFolder, false});
    way.namedStart_ = std::move(namedFolder);
    return way;
}

void FolderWay::take(const std::string& name, bool listedFolder) {
    // Through a link, ".." leads to the parent of the link's target: it stays a step of its own.
    if (name == ".." && !steps_.empty() && steps_.back().listedFolder) {
        // Listed "a" then ".." leaves no step, while an unlisted "a" then ".." gives "a/..".
        steps_.pop_back();
        return;
    }
    steps_.push_back({name, listedFolder});
}

std::string FolderWay::path() const {
    if (isNamed()) return named_;
    std::string path;
    if (lost_) return path;
    for (const Step& step : steps_)
        path += (path.empty() ? "" : "/") + step.name;
    return path;
}

bool FolderWay::extendsByListedFolders(const FolderWay& start) const {
    // The size check also keeps the tail iterator in range.
    if (!isUnnamed() || !start.isUnnamed() || steps_.size() < start.steps_.size()) return false;
    const auto tail = steps_.begin() + static_cast<std::ptrdiff_t>(start.steps_.size());
    return std::equal(start.steps_.begin(), start.steps_.end(), steps_.begin()) &&
           std::all_of(tail, steps_.end(), [](const Step& step) { return step.listedFolder; });
}

} // namespace qarvo
