#pragma once
// The watch over a remote walk the window starts (a folder download, a mirror): the count of
// folders read shows in the status bar every second, Stop ends the walk, and at every hundred
// thousand folders the user is asked whether to go on; a run from the command line that quits by
// itself stops there instead, with a line in the task log.
#include "FTP/RemoteTreeWalk.h"

#include <memory>

namespace qarvo {

class MainWindowController;

struct RemoteWalkWatch {
    // For work on the window's connection queue; it may run after the window has gone.
    static std::shared_ptr<RemoteTreeWalk::Watch> make(MainWindowController& main);
    // Clears the status bar's count once the walk is over.
    static void finished(MainWindowController& main);
};

} // namespace qarvo
