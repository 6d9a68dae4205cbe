#pragma once
// The current global options of the process, kept in options.json in the application's data
// folder; the firewall password goes to the keyring (account "fwallPass"), never into the file.
// Setting `options` writes nothing: callers save() when they want a change kept. Main thread.
#include "Settings/LocalSettings.h"
#include "Settings/Options.h"
#include "Settings/StoreFile.h"

#include <filesystem>
#include <optional>

namespace qarvo {

class OptionStore {
public:
    static inline const std::string firewallPasswordAccount = "fwallPass";

    // Created on first use in the default folder.
    static OptionStore& shared();
    static bool isShared(const OptionStore* store);

    // Loads <directory>/options.json, the default folder being AppPaths::applicationSupport(); the
    // folder is created when missing. Never fails: an unreadable file leaves the defaults.
    explicit OptionStore(const std::optional<std::filesystem::path>& directory = std::nullopt);
    OptionStore(const OptionStore&) = delete;
    OptionStore& operator=(const OptionStore&) = delete;

    Options options;

    const std::filesystem::path& fileURL() const { return file_.path(); }

    // Keeps the options through the back end it was handed (until then the firewall password
    // into the keyring, the rest into the file), unless saves are suppressed. Failures are
    // dropped; the options in memory stay. True when the options (and the firewall password)
    // were kept.
    bool save();
    // Writes options.json now, whatever the back end.
    bool writeFile();
    void use(SettingsBackend& backend) { backend_ = &backend; }
    SettingsBackend& backend() const { return *backend_; }
    // Saves write nothing and report failure (command line --saveoff, self-test modes).
    bool savesSuppressed = false;

    // The file form: every key, sorted, indented, with an empty "fwallPass".
    static std::string encode(const Options& options);

private:
    void read();

    StoreFile file_;
    SettingsBackend* backend_ = &LocalSettings::shared();
};

} // namespace qarvo
