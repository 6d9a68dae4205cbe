#include "TempHome.h"

#include <cstdlib>

namespace qarvo::test {

TempHome::TempHome() {
    // With its folder of application entries, as a desktop's data home has, so that the desktop
    // (GIO) watches it from its first look and sees the entries a test adds later.
    std::filesystem::create_directories(dataHome() / "applications");
    std::filesystem::create_directories(configHome());
    std::filesystem::create_directories(runtimeDir());
    std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);
    setVariable("HOME", path().string());
    setVariable("XDG_DATA_HOME", dataHome().string());
    setVariable("XDG_CONFIG_HOME", configHome().string());
    setVariable("XDG_RUNTIME_DIR", runtimeDir().string());
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void TempHome::setVariable(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

} // namespace qarvo::test
