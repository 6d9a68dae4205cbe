#pragma once
// The settings of this machine: each store writes its JSON file, passwords are items of the
// Secret Service (service "Qarvo Mac"). Holds no state, so one instance serves every store.
#include "Settings/SettingsBackend.h"

namespace qarvo {

class LocalSettings final : public SettingsBackend {
public:
    static LocalSettings& shared();

    bool saveHosts(HostStore& store) override;
    bool saveOptions(OptionStore& store) override;
    std::optional<std::string> password(const std::string& account) override;
    bool setPassword(const std::string& password, const std::string& account) override;
    bool removePassword(const std::string& account) override;
};

} // namespace qarvo
