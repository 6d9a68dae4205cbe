/*
 * Decides which entries of a listing a pane shows and in what order. arrange() splits the filter
 * into patterns, keeps the indexes of matching entries, computes folded sort keys for those, sorts
 * the indexes and only then copies the entries out, with ".." put in front when allowed.
 * compareItems() uses the same comparison for a single pair, computing its keys on the spot.
 * sortAfterClick() produces the sort values that arrange() later reads: a key in the low seven
 * bits and 0x80 for descending.
 */
#include "Shell/FileListOrder.h"

#include "Settings/Wildcard.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unicode/unistr.h>

namespace qarvo {

namespace {

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A key whose byte order is the case-insensitive order of the text, so a sort folds each name once.
std::string foldedKey(const std::string& text) {
    std::string key = text;
    if (isASCII(text)) {
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return key;
    }
    // toUTF8String appends to its target, so the copied name has to be cleared first. Folding can
    // change the length: "Straße" becomes "strasse".
    key.clear();
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(key);
    return key;
}

// std::string compares chars as unsigned bytes, so UTF-8 keys sort by code point and ASCII names
// come before others.
int compareKeys(const std::string& a, const std::string& b) {
    return a.compare(b);
}

struct SortKeys {
    std::string name;
    std::string extension;
};

SortKeys keysOf(const FileItem& item) {
    return {foldedKey(item.name), foldedKey(FileListOrder::sortExtension(item.name))};
}

// -1, 0 or 1 for the key of the sort value, before the direction is applied.
int compareByKey(const FileItem& a, const FileItem& b, const SortKeys& ka, const SortKeys& kb, int key) {
    switch (key) {
    case FileListOrder::date: {
        // An entry without a date counts as the earliest possible one: first when ascending, last
        // when descending.
        const auto da = a.date.value_or(std::chrono::sys_seconds::min());
        const auto db = b.date.value_or(std::chrono::sys_seconds::min());
        return da < db ? -1 : (db < da ? 1 : 0);
    }
    case FileListOrder::size:
        return a.size < b.size ? -1 : (b.size < a.size ? 1 : 0);
    case FileListOrder::kind:
        return compareKeys(ka.extension, kb.extension);
    default:
        return 0;
    }
}

bool goesFirst(const FileItem& a, const FileItem& b, const SortKeys& ka, const SortKeys& kb, int fileSort,
               int dirSort) {
    // The groups are settled before the direction is looked at, so a descending sort still leaves
    // folders above files and drives at the end.
    if (a.isDrive != b.isDrive) return b.isDrive;
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    const int sort = a.isDirectory ? dirSort : fileSort;
    const bool down = (sort & FileListOrder::descending) != 0;
    int order = compareByKey(a, b, ka, kb, sort & 0x7f);
    // Equal keys fall back to the name, and the direction applies to that too: with 0x81, entries
    // of the same date run from Z to A. A name sort gets here with 0 and is decided by this line
    // alone.
    if (order == 0) order = compareKeys(ka.name, kb.name);
    return down ? order > 0 : order < 0;
}

} // namespace

std::vector<std::string> FileListOrder::patterns(const std::string& filter) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // "*.txt; *.ini" gives "*.txt" and "*.ini". The last piece ends at filter.size(), which puts
    // start one past it and ends the loop. An empty filter runs once and yields no pattern.
    while (start <= filter.size()) {
        const std::size_t end = std::min(filter.find(';', start), filter.size());
        std::string piece = filter.substr(start, end - start);
        const auto first = piece.find_first_not_of(" \t");
        if (first != std::string::npos)
            result.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
    return result;
}

bool FileListOrder::matchesFilter(const FileItem& item, const std::string& filter,
                                  const std::vector<std::string>& patterns, bool showDotFiles) {
    // The dot rule comes before the folder rule, so hidden folders disappear too, while other
    // folders pass whatever the filter says. No patterns at all means no restriction.
    if (!showDotFiles && item.name.starts_with(".")) return false;
    if (item.isDirectory) return true;
    if (patterns.empty() || filter == "*") return true;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return Wildcard::match(pattern, item.name); });
}

bool FileListOrder::compareItems(const FileItem& a, const FileItem& b, int fileSort, int dirSort) {
    return goesFirst(a, b, keysOf(a), keysOf(b), fileSort, dirSort);
}

std::string FileListOrder::sortExtension(const std::string& name) {
    // "a.tar.gz" gives ".gz", ".profile" gives an empty text and ".profile.bak" gives ".bak".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

std::vector<FileItem> FileListOrder::arrange(const std::vector<FileItem>& allItems,
                                             const Settings& settings) {
    const auto filterPatterns = patterns(settings.filter);
    std::vector<std::size_t> order;
    order.reserve(allItems.size());
    for (std::size_t i = 0; i < allItems.size(); ++i)
        if (matchesFilter(allItems[i], settings.filter, filterPatterns, settings.showDotFiles))
            order.push_back(i);

    // Keys are stored under the entry's index in allItems, so the comparison can find them while
    // the indexes move. Entries that were filtered out keep empty keys that are never read.
    std::vector<SortKeys> keys(allItems.size());
    for (std::size_t index : order)
        keys[index] = keysOf(allItems[index]);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return goesFirst(allItems[a], allItems[b], keys[a], keys[b], settings.fileSort, settings.dirSort);
    });

    const bool anyDrive =
        std::any_of(order.begin(), order.end(), [&](std::size_t i) { return allItems[i].isDrive; });
    std::vector<FileItem> items;
    items.reserve(order.size() + 1);
    // ".." is added after filtering and sorting, so neither the dot rule nor a descending sort can
    // hide or move it.
    if (settings.parentAllowed && !anyDrive) items.push_back(parentEntry());
    for (std::size_t index : order)
        items.push_back(allItems[index]);
    return items;
}

std::optional<std::pair<int, int>> FileListOrder::sortAfterClick(const std::string& columnID, int fileSort) {
    static const std::map<std::string, int> keys = {
        {"name", name}, {"date", date}, {"size", size}, {"kind", kind}, {"owner", owner}};
    const auto found = keys.find(columnID);
    if (found == keys.end()) return std::nullopt;
    const int key = found->second;
    // A second click on the same column flips the direction (1 becomes 0x81, then 1 again);
    // another column starts ascending.
    const int newFileSort = (fileSort & 0x7f) == key ? fileSort ^ descending : key;
    // Folders follow the files for name and date only. For the other keys they go back to 0, name
    // ascending: clicking "size" while sorted by date gives {2, 0}.
    return std::pair{newFileSort, key < 2 ? newFileSort : 0};
}

// The directory flag is needed for isParentEntry() to recognise the row. No date is set, so its
// date cell stays blank.
FileItem FileListOrder::parentEntry() {
    FileItem item;
    item.name = "..";
    item.isDirectory = true;
    item.hasTime = true;
    return item;
}

} // namespace qarvo
