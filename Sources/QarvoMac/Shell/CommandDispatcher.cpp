#include "Shell/CommandDispatcher.h"

namespace qarvo {

void CommandDispatcher::setHandler(const std::string& id, Handler handler) {
    handlers_[id] = std::move(handler);
}

std::vector<std::string> CommandDispatcher::ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : handlers_)
        ids.push_back(entry.first);
    return ids;
}

void CommandDispatcher::dispatch(const std::string& id) const {
    if (id != abortCommand && busy_ && busy_()) return;
    const auto found = handlers_.find(id);
    if (found == handlers_.end()) return;
    // A copy: the handler may replace itself or others while it runs.
    const Handler handler = found->second;
    handler();
}

} // namespace qarvo
