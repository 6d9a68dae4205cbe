#pragma once
// The desktop's own choice of application for a type of file (its .desktop entries and
// mimeapps.list, read through GIO), for the cases where a file must go to a named kind of
// application rather than to whatever opens it.
#include <filesystem>
#include <string>

namespace qarvo {

struct DesktopApplications {
    // True when the desktop has a default application for the mime type or one of its parents.
    static bool hasDefaultFor(const std::string& mimeType);
    // Starts the default application of the mime type with the file; false when there is none or
    // it did not start.
    static bool openWithDefaultFor(const std::string& mimeType, const std::filesystem::path& file);
};

} // namespace qarvo
