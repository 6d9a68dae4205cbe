#pragma once
// The user's host tree and the default host settings, kept in hosts.json in the application's
// data folder. One shared store per process; the application changes `nodes` and
// `defaultSetting` directly and calls save() after every change. Used on the main thread.
#include "Settings/HostNode.h"
#include "Settings/LocalSettings.h"
#include "Settings/StoreFile.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace qarvo {

class HostStore {
public:
    // Created on first use in the default folder.
    static HostStore& shared();
    static bool isShared(const HostStore* store);

    // Loads <directory>/hosts.json, the default folder being AppPaths::applicationSupport(); the
    // folder is created when missing. Never fails: an unreadable file leaves an empty tree.
    explicit HostStore(const std::optional<std::filesystem::path>& directory = std::nullopt);
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    std::vector<HostNode> nodes;
    HostSetting defaultSetting;

    const std::filesystem::path& fileURL() const { return file_.path(); }

    // Reads the file again; replaces both fields only when it decodes.
    void load();
    // Keeps the tree and the default settings through the back end it was handed (its JSON file
    // until then), unless saves are suppressed. A failed write is dropped: the tree in memory
    // stays as it is. True when the tree reached a file (leaving portable mode keeps the settings
    // file unless it did).
    bool save();
    // Writes hosts.json now, whatever the back end.
    bool writeFile();
    void use(SettingsBackend& backend) { backend_ = &backend; }
    SettingsBackend& backend() const { return *backend_; }
    // Saves write nothing and report failure (command line --saveoff, self-test modes).
    bool savesSuppressed = false;
    // Every host in depth-first pre-order.
    std::vector<HostSetting> allHosts() const;
    // Replaces the first host (pre-order) with the same id, then saves in any case.
    void update(const HostSetting& setting);

    // The file form of a tree and default settings: keys sorted, indented.
    static std::string encode(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting);

private:
    bool read();

    StoreFile file_;
    SettingsBackend* backend_ = &LocalSettings::shared();
};

} // namespace qarvo
