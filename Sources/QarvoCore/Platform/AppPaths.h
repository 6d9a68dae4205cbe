#pragma once
// Where the application keeps its files: Application Support, user defaults, resources and the
// private temporary folder. Every path is computed from the environment when asked, so a test can
// point the XDG variables elsewhere.
#include <filesystem>

namespace qarvo {

struct AppPaths {
    // $XDG_DATA_HOME (default ~/.local/share) + "/Qarvo Mac"; not created.
    static std::filesystem::path applicationSupport();
    // $XDG_CONFIG_HOME (default ~/.config) + "/Qarvo Mac"; not created.
    static std::filesystem::path configFolder();
    // The user-defaults JSON file inside configFolder().
    static std::filesystem::path userDefaultsFile();
    // The folder holding the running executable.
    static std::filesystem::path executableFolder();
    // share/qarvo beside the executable's bin folder, or $QARVO_RESOURCES when set.
    static std::filesystem::path resourceFolder();
    // share/doc/qarvo beside the executable's bin folder: the manual (the README and its pictures).
    static std::filesystem::path manualFolder();
    // $XDG_RUNTIME_DIR/qarvo, else <temp>/qarvo-<uid>: created 0700 and checked to be ours and
    // private before use. Throws std::system_error when the folder is not safe to use.
    static std::filesystem::path privateTempFolder();
    // The folder for a Unix-domain socket whose name below the folder takes nameLength bytes:
    // privateTempFolder() when the whole path fits a socket address, else the short
    // /tmp/qarvo-<uid>, made and checked the same way. Throws std::system_error as above.
    static std::filesystem::path privateSocketFolder(std::size_t nameLength);
    // The user's home folder ($HOME, else the password database).
    static std::filesystem::path home();
};

} // namespace qarvo
