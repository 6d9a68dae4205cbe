#pragma once
// The desktop's own view of files (their type, told by name and content, and the default
// application of each type, from its .desktop entries and mimeapps.list, read through GIO), so
// that what the program names and what it starts are the desktop's choice and the same one.
#include <filesystem>
#include <optional>
#include <string>

namespace qarvo {

struct DesktopApplications {
    // The file's mime type as the desktop tells it; empty when the file cannot be read.
    static std::string typeOf(const std::filesystem::path& file);
    // The name of the default application of the mime type or one of its parents; none when the
    // desktop has none.
    static std::optional<std::string> defaultFor(const std::string& mimeType);
    // True when a file of the type is code that its application runs: a program, a library, a
    // Windows program or installer, a Java archive or launch file, a desktop entry, or a type
    // derived from one (a shell script is a program).
    static bool runsAsProgram(const std::string& mimeType);
    // Starts the default application of the mime type with the file; false when there is none or
    // it did not start. An application that takes addresses gets `address` instead, when given:
    // the file's URL with a part (such as "#trouble") that a path cannot carry.
    static bool openWithDefaultFor(const std::string& mimeType, const std::filesystem::path& file,
                                   const std::string& address = {});
    // The id of the first desktop entry of the category that the desktop shows; none when it has
    // none.
    static std::optional<std::string> firstOfCategory(const std::string& category);
    // Starts the application of a desktop entry, without files; false when it did not start.
    static bool start(const std::string& desktopEntry);
};

} // namespace qarvo
