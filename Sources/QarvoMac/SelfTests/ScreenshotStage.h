#pragma once
// How the screenshot modes stage what they picture: a picture folder, windows placed beside the
// main window and brought up without being run, and modal dialogs pictured and then stopped as if
// closed without a button, so that nothing they hold is applied.
#include "Shell/Clock.h"

#include <filesystem>
#include <functional>

class QWidget;

namespace qarvo {

struct ScreenshotStage {
    // Created with its parents; a failure is ignored (pictures then go missing).
    static void makeFolder(const std::filesystem::path& folder);
    // Moves the window to the place every picture uses and brings it to the front, unactivated.
    static void place(QWidget* window);
    static void putAway(QWidget* window);
    // Arms a 1 s timer that pictures the innermost modal window into `file` (when one runs) and
    // stops it with whatever it raised, then runs `open`, which returns when that modal run has ended.
    static void modal(Clock& clock, const std::filesystem::path& file, const std::function<void()>& open);
    // Every visible top-level window other than `except` that `matches` takes, pictured into
    // `file` in window order, so the last one stays.
    static void visibleWindows(const std::filesystem::path& file,
                               const std::function<bool(QWidget*)>& matches, const QWidget* except);
};

} // namespace qarvo
