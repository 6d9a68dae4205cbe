/*
 * Turns a plain word list into the names that the start-up check looks up. load reads the file
 * whole and hands the bytes to parse, which fills one inventory line by line. verifyAtStartup then
 * flattens that inventory through the three name getters and passes the lists to
 * RCResource::verifyShared. The counts, popups, items and control ids stay in the inventory and
 * take no part in that call.
 */
#include "Dialogs/ResourceInventory.h"

#include "Dialogs/RCResource.h"
#include "Dialogs/RCResourceError.h"
#include "Platform/AppPaths.h"
#include "Settings/AppLanguage.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace qarvo {

namespace {
// A count written in the list; anything else counts as none.
int countArgument(const std::vector<std::string>& words) {
    if (words.empty()) return 0;
    // std::stoi reads leading digits and ignores the rest, so "2x" counts as 2. A word such as
    // "x2", or a number too large for int, throws and counts as 0.
    try {
        return std::stoi(words[0]);
    } catch (const std::exception&) {
        return 0;
    }
}
} // namespace

std::filesystem::path ResourceInventory::defaultURL() {
    return AppPaths::resourceFolder() / "qarvo.inventory";
}

ResourceInventory ResourceInventory::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw RCResourceError(L("リソース一覧 " + path.string() + " を読み込めません。",
                                "The resource list " + path.string() + " cannot be read."));
    return parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

ResourceInventory ResourceInventory::parse(std::string_view text) {
    ResourceInventory inventory;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        // A line needs at least a kind and a name, so blank lines and lone words are skipped. '#'
        // marks a comment only at the start of the first word; later in a line it is read as
        // ordinary text.
        if (!(words >> kind >> name) || kind.starts_with('#')) continue;
        std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};
        if (kind == "template") {
            Template entry{name, {}, {}};
            // The id is taken by value because the marker is cut off before it is stored. For
            // "template Login USER PASS*" the controls become USER and PASS, and passwordControls
            // holds only PASS.
            for (std::string id : rest) {
                if (id.ends_with('*')) {
                    id.pop_back();
                    entry.passwordControls.insert(id);
                }
                entry.controls.push_back(id);
            }
            inventory.templates.push_back(std::move(entry));
        } else if (kind == "menu") {
            // A repeated menu or string line overwrites the earlier count, whereas repeated
            // template, popup and item lines are all kept.
            inventory.menus[name] = countArgument(rest);
        } else if (kind == "popup" && !rest.empty()) {
            inventory.popups.emplace_back(name, rest[0]);
        } else if (kind == "item" && !rest.empty()) {
            inventory.items.emplace_back(name, rest[0]);
        } else if (kind == "string") {
            inventory.strings[name] = countArgument(rest);
        }
    }
    return inventory;
}

std::vector<std::string> ResourceInventory::templateNames() const {
    std::vector<std::string> names;
    for (const Template& entry : templates)
        names.push_back(entry.name);
    return names;
}

std::vector<std::string> ResourceInventory::menuNames() const {
    std::vector<std::string> names;
    // The map yields its names sorted and without duplicates; templateNames keeps the order of the
    // file instead.
    for (const auto& [name, popupCount] : menus)
        names.push_back(name);
    return names;
}

std::vector<std::string> ResourceInventory::stringIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, argumentCount] : strings)
        ids.push_back(id);
    return ids;
}

std::vector<std::string> ResourceInventory::verifyAtStartup() {
    // An unreadable list throws here, before the shared script is checked at all.
    const ResourceInventory inventory = load(defaultURL());
    return RCResource::verifyShared(inventory.templateNames(), inventory.menuNames(), inventory.stringIds());
}

} // namespace qarvo
