#pragma once
// The one way a name from a server becomes part of a local path: the download name rules (the
// VAX ";" cut and the case option), then every component must be a single safe name and the
// joined path must stay inside the chosen folder, so a hostile listing cannot write elsewhere.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

struct LocalName {
    struct Rules {
        bool vaxSemicolon = false;
        std::int64_t fnameCnv = 0;
    };

    // The rules on each "/"-separated component: the part before the first ";", then the case.
    static std::string convert(std::string_view remoteName, const Rules& rules);
    // The local path of one remote name in `folder`. An absolute remote path contributes only its
    // last component. None when the name cannot stand as one component.
    static std::optional<std::filesystem::path> inFolder(const std::filesystem::path& folder,
                                                         std::string_view localName);
    // The local path of a relative path of several components; none when any component is unsafe.
    static std::optional<std::filesystem::path> belowFolder(const std::filesystem::path& folder,
                                                            std::string_view relativePath);
};

} // namespace qarvo
