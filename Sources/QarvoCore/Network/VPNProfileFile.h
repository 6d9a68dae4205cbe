#pragma once
// An IKEv2 entry's configuration profile as a file the user chose: created new and private (0600),
// never through a link. Nothing on Linux installs it; the user carries it to a system that does.
#include "Network/NetworkServiceEditor.h"

#include <filesystem>
#include <string>

namespace qarvo {

struct VPNProfileFile {
    // The entry's name with "/" and ":" made "_", then ".mobileconfig".
    static std::string fileName(const std::string& entryName);
    // Writes the profile. Whatever stands at the path (a file or a link, which the save panel
    // asked the user about) is removed first, so the new file is created exclusively. Throws
    // std::system_error, leaving no partial file behind.
    static void write(const std::filesystem::path& path, const NetworkServiceEditor::Entry& entry,
                      const std::string& bundleIdentifier);
};

} // namespace qarvo
