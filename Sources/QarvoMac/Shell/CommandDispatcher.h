#pragma once
// The one road of a command: menu items, tool buttons, drops, start-up actions and self-tests hand
// a command id here. While the window is busy only "MENU_ABORT" passes; otherwise the handler
// registered under the id runs. The command subsystems register their handlers by id, so a test
// can drive or record any command without a menu.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qarvo {

class CommandDispatcher {
public:
    using Handler = std::function<void()>;

    static inline const std::string abortCommand = "MENU_ABORT";

    // Whether the window is busy; asked on every dispatch. Never busy until set.
    void setBusyCheck(std::function<bool()> busy) { busy_ = std::move(busy); }

    // Registers (or replaces) the handler of an id; ids are compared exactly, case included.
    void setHandler(const std::string& id, Handler handler);
    bool hasHandler(const std::string& id) const { return handlers_.contains(id); }
    std::vector<std::string> ids() const;

    // Runs the id's handler unless the busy gate refuses it; an unknown id does nothing.
    // Main thread only.
    void dispatch(const std::string& id) const;

private:
    std::function<bool()> busy_;
    std::map<std::string, Handler> handlers_;
};

} // namespace qarvo
