/*
 * Derives a file name from an entry's name and hands the finished profile text to AtomicFile.
 */
#include "Network/VPNProfileFile.h"

#include "Network/VPNProfile.h"
#include "Platform/AtomicFile.h"

#include <algorithm>

namespace qarvo {

std::string VPNProfileFile::fileName(const std::string& entryName) {
    std::string name = entryName;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == ':'; }, '_');
    return name + ".mobileconfig";
}

void VPNProfileFile::write(const std::filesystem::path& path, const NetworkServiceEditor::Entry& entry,
                           const std::string& bundleIdentifier) {
    // The text can hold the shared secret and password unencrypted, so only the owner gets access.
    AtomicFile::write(path, VPNProfile::data(entry, bundleIdentifier), 0600);
}

} // namespace qarvo
