#pragma once
// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a fresh temporary folder for
// the life of the object, so stores, defaults and private temporary files never touch the user's
// own; the previous values come back afterwards.
#include "TempDir.h"

#include <map>
#include <optional>
#include <string>

namespace qarvo::test {

class TempHome {
public:
    TempHome();
    ~TempHome();

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path dataHome() const { return dir_ / "data"; }
    std::filesystem::path configHome() const { return dir_ / "config"; }
    std::filesystem::path runtimeDir() const { return dir_ / "run"; }
    // "<dataHome>/Qarvo Mac", where the stores live.
    std::filesystem::path applicationSupport() const { return dataHome() / "Qarvo Mac"; }

private:
    void setVariable(const char* name, const std::string& value);

    TempDir dir_{"qarvo-home"};
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace qarvo::test
