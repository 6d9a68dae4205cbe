#pragma once
// The listing file of the active pane, and local files opened with the viewers of the options or
// the desktop's default application, or its text editor when it has no application for the file.
// Programs start with an argument vector, never through a shell.
#include <filesystem>

namespace qarvo {

class MainWindowController;

struct ViewerCommands {
    static void showDirInfo(MainWindowController& main);
    static void openInViewer(MainWindowController& main, const std::filesystem::path& file, int viewer);
};

} // namespace qarvo
