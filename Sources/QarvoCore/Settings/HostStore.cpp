/*
 * Holds the host tree and the default settings, filled from hosts.json on construction and again
 * by load(). Both go through read(), which gives the store file a parser and assigns the two
 * fields only once the text has decoded. save() first offers the store to the portable settings
 * and writes the file itself only when they return no answer. The tree helpers recurse through the
 * groups in pre-order.
 */
#include "Settings/HostStore.h"

#include "Settings/HostTreeJSON.h"
#include "Settings/RecordDecodeError.h"
#include "SettingsFiles/PortableSettings.h"

#include <atomic>

namespace qarvo {

namespace {

// Compared but never dereferenced. It stays null until shared() has run, so isShared() is false
// for every store before that.
std::atomic<const HostStore*> sharedStore{nullptr};

void collectHosts(const std::vector<HostNode>& nodes, std::vector<HostSetting>& hosts) {
    for (const auto& node : nodes) {
        if (auto setting = node.asHost())
            hosts.push_back(*setting);
        else
            collectHosts(node.asGroup()->children, hosts);
    }
}

// A true result ends the search at every level above, so when two hosts carry the same id only the
// first changes.
bool replaceFirst(std::vector<HostNode>& nodes, const HostSetting& setting) {
    for (auto& node : nodes) {
        if (auto host = node.asHost()) {
            if (host->id == setting.id) {
                *host = setting;
                return true;
            }
        } else if (replaceFirst(node.asGroup()->children, setting)) {
            return true;
        }
    }
    return false;
}

} // namespace

HostStore& HostStore::shared() {
    static HostStore store;
    sharedStore.store(&store);
    return store;
}

bool HostStore::isShared(const HostStore* store) {
    return store && store == sharedStore.load();
}

HostStore::HostStore(const std::optional<std::filesystem::path>& directory) : file_(directory, "hosts.json") {
    read();
}

void HostStore::load() {
    read();
}

bool HostStore::read() {
    return file_.readInto([this](const std::string& text) {
        const auto json = nlohmann::json::parse(text);
        // operator[] on a const object must not be given a missing key, so the contains() tests
        // have to come first.
        if (!json.is_object() || !json.contains("nodes") || !json.contains("defaultSetting") ||
            !json["nodes"].is_array() || !json["defaultSetting"].is_object())
            throw RecordDecodeError("hosts.json is not a host store");
        bool lostChildren = false;
        std::vector<HostNode> decoded;
        for (const auto& element : json["nodes"])
            decoded.push_back(HostNode::fromJson(element, lostChildren));
        // The nodes went into a local list first and the move below cannot throw, so an exception
        // up to here leaves both fields as they were.
        defaultSetting = HostSetting::fromJson(json["defaultSetting"]);
        nodes = std::move(decoded);
        // Both fields are already replaced here; false reports the loss of children, it does not
        // undo the load.
        return !lostChildren;
    });
}

std::string HostStore::encode(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting) {
    return HostTreeJSON::write(nodes, defaultSetting);
}

bool HostStore::save() {
    if (const auto handled = PortableSettings::interceptSave(this, nullptr)) return *handled;
    return file_.write(encode(nodes, defaultSetting));
}

std::vector<HostSetting> HostStore::allHosts() const {
    std::vector<HostSetting> hosts;
    collectHosts(nodes, hosts);
    return hosts;
}

void HostStore::update(const HostSetting& setting) {
    replaceFirst(nodes, setting);
    save();
}

} // namespace qarvo
