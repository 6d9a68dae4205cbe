/*
 * Loads the options from options.json, takes the firewall password from the keyring if the file
 * has none, and splits the two again on save unless the portable settings handle it.
 */
#include "Settings/OptionStore.h"

#include "Settings/Keychain.h"
#include "Settings/RecordCoding.h"
#include "SettingsFiles/PortableSettings.h"

#include <atomic>
#include <iostream>

namespace qarvo {

namespace {

std::atomic<const OptionStore*> sharedStore{nullptr};

} // namespace

OptionStore& OptionStore::shared() {
    static OptionStore store;
    sharedStore.store(&store);
    return store;
}

bool OptionStore::isShared(const OptionStore* store) {
    return store && store == sharedStore.load();
}

OptionStore::OptionStore(const std::optional<std::filesystem::path>& directory)
    : file_(directory, "options.json") {
    read();
    // A password found in the file wins; the keyring is asked only when that is empty.
    if (options.fwallPass.empty())
        options.fwallPass = Keychain::password(firewallPasswordAccount).value_or("");
}

void OptionStore::read() {
    file_.readInto([this](const std::string& text) {
        options = Options::fromJson(nlohmann::json::parse(text));
        return true;
    });
}

std::string OptionStore::encode(const Options& options) {
    // Blanking a copy keeps the password in memory while the file gets an empty value.
    Options withoutSecret = options;
    withoutSecret.fwallPass.clear();
    return RecordCoding::pretty(withoutSecret.toJson());
}

bool OptionStore::save() {
    if (const auto handled = PortableSettings::interceptSave(nullptr, this)) return *handled;
    const bool passwordKept = Keychain::setPassword(options.fwallPass, firewallPasswordAccount);
    if (!passwordKept && !options.fwallPass.empty())
        std::cerr << "qarvo: the firewall password could not be kept in the keyring\n";
    // The file is written even if the keyring refused the password; a failed removal of an empty
    // password does not count as failure.
    return file_.write(encode(options)) && (passwordKept || options.fwallPass.empty());
}

} // namespace qarvo
