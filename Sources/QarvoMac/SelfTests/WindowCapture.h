#pragma once
// Window pictures of the self-tests and screenshot modes, written as PNG files. Neither kind
// raises an error: without a window, an image or a writable file nothing is written (false).
#include <filesystem>

class QWidget;

namespace qarvo {

struct WindowCapture {
    // A window as it is on screen: its top-level window, content only.
    static bool window(QWidget* widget, const std::filesystem::path& file);
    // A dialog answered without being shown: laid out and painted off screen, never mapped.
    static bool unshown(QWidget* dialog, const std::filesystem::path& file);
    // The innermost modal window, when there is one.
    static bool modal(const std::filesystem::path& file);
};

} // namespace qarvo
