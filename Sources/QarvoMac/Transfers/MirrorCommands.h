#pragma once
// The window's mirror upload and download: the question, the remote walk on the connection queue,
// then on the UI thread the local walk, the comparison, the list of planned steps and the hand-over
// of the packets to the transfer engine.
#include "Transfers/MirrorTree.h"
#include "Transfers/TransPacket.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class MainWindowController;
struct CommandHandlers;

class MirrorCommands {
public:
    using Enqueue = std::function<void(std::vector<TransPacket>)>;

    // Registers both commands; `enqueue` hands planned packets to the window's transfer engine.
    static void install(CommandHandlers& handlers, MainWindowController& main, Enqueue enqueue);

    // Main thread. Without a connected session nothing happens; without `ask` neither dialog shows.
    static void mirror(MainWindowController& main, bool upload, bool ask, const Enqueue& enqueue);

    // What the remote walk hands to the comparison; no tree when the walk failed.
    struct Walked {
        bool upload = true;
        bool showList = false;
        std::string startFolder;
        std::optional<MirrorTree> remote;
    };
    static void compare(MainWindowController& main, Walked walked, const Enqueue& enqueue);
};

} // namespace qarvo
