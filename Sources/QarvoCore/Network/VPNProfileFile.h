#pragma once
// An IKEv2 entry's configuration profile as a file the user chose: private (0600), put in place
// whole by one rename, never written through a link. Nothing on Linux installs it; the user carries it to a
// system that does.
#include "Network/NetworkServiceEditor.h"

#include <filesystem>
#include <string>

namespace qarvo {

struct VPNProfileFile {
    // The entry's name with "/" and ":" made "_", then ".mobileconfig".
    static std::string fileName(const std::string& entryName);
    // Writes the profile. A file or link at the path (which the save panel asked the user about) is
    // replaced only once the new one is complete, so a failed write leaves it as it was. Throws
    // std::system_error, leaving no partial file behind.
    static void write(const std::filesystem::path& path, const NetworkServiceEditor::Entry& entry,
                      const std::string& bundleIdentifier);
};

} // namespace qarvo
