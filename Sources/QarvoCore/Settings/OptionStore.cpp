#include "Settings/OptionStore.h"

#include "Platform/AppPaths.h"
#include "Settings/Keychain.h"
#include "Settings/PortableSettings.h"
#include "Settings/RecordCoding.h"
#include "Settings/RecordDecodeError.h"

#include <atomic>
#include <iostream>
#include <system_error>

namespace qarvo {

namespace {

std::atomic<const OptionStore*> sharedStore{nullptr};

std::filesystem::path storeFolder(const std::optional<std::filesystem::path>& directory) {
    std::filesystem::path folder = directory ? *directory : AppPaths::applicationSupport();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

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
    : file_(storeFolder(directory) / "options.json") {
    read();
    if (options.fwallPass.empty())
        options.fwallPass = Keychain::password(firewallPasswordAccount).value_or("");
}

void OptionStore::read() {
    auto text = file_.read();
    if (!text) {
        // A file that exists but cannot be read is as good as damaged: never replace it blindly.
        std::error_code error;
        if (std::filesystem::exists(file_.path(), error)) file_.markDamaged();
        return;
    }
    try {
        options = Options::fromJson(nlohmann::json::parse(*text));
        return;
    } catch (const nlohmann::json::exception&) {
    } catch (const RecordDecodeError&) {
    }
    file_.markDamaged();
}

std::string OptionStore::encode(const Options& options) {
    Options withoutSecret = options;
    withoutSecret.fwallPass.clear();
    return RecordCoding::pretty(withoutSecret.toJson());
}

bool OptionStore::save() {
    if (const auto handled = PortableSettings::interceptSave(nullptr, this)) return *handled;
    const bool passwordKept = Keychain::setPassword(options.fwallPass, firewallPasswordAccount);
    if (!passwordKept && !options.fwallPass.empty())
        std::cerr << "qarvo: the firewall password could not be kept in the keyring\n";
    return file_.write(encode(options)) && (passwordKept || options.fwallPass.empty());
}

} // namespace qarvo
