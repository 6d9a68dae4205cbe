// The connection history: each disconnect leaves the host, its open folders and (when the options
// allow) its password as the newest entry, one entry per account.
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "Settings/UUID.h"
#include "Shell/MainWindowController.h"
#include "Shell/MenuBuilder.h"

#include <QMenu>
#include <algorithm>

namespace qarvo {

namespace {

// Items the window adds to a menu when it opens carry tags from here up; the history's first
// entry is the one after its separator.
constexpr int addedItemTag = 7700;
constexpr int firstHistoryTag = 7701;

// The first ten entries get a digit to press, as on a keyboard's top row: index 0 gives "1", index
// 8 gives "9", index 9 gives "0". From index 10 on they all show "*".
std::string historyNumber(std::size_t index) {
    if (index < 9) return std::to_string(index + 1);
    return index == 9 ? "0" : "*";
}

// Host, user and port together make an account. The folders don't count, so leaving the same
// account from another folder replaces its entry instead of adding one.
bool sameAccount(const HostSetting& a, const HostSetting& b) {
    return a.hostAdrs == b.hostAdrs && a.userName == b.userName && a.port == b.port;
}

} // namespace

// Must run while currentHost, client and sessionState still describe the session, which is why
// disconnect() calls it before clearing them. A limit below 1 turns the history off.
void MainWindowController::addToHistory(const std::optional<std::string>& password) {
    if (!currentHost) return;
    Options& options = OptionStore::shared().options;
    if (options.fileHist < 1) return;
    HostSetting entry = *currentHost;
    // The entry gets an id of its own, so its password can be stored and removed without touching
    // the one kept for the host it was copied from.
    entry.id = "history:" + UUID::make();
    entry.localInitDir = localDir.string();
    const std::optional<std::string> folder = client ? sessionState.startFolder() : std::nullopt;
    entry.remoteInitDir = folder.value_or(currentHost->remoteInitDir);

    std::vector<HostSetting> history = options.history;
    // Entries to keep move to the front in their old order, those of this account to the tail:
    // leaving A with [B, A, C] gives [B, C | A]. A partition keeps the tail intact, and the loop
    // below still needs its ids.
    const auto replaced = std::stable_partition(history.begin(), history.end(), [&](const HostSetting& old) {
        return !sameAccount(old, *currentHost);
    });
    for (auto old = replaced; old != history.end(); ++old)
        Keychain::remove(old->id);
    history.erase(replaced, history.end());
    history.insert(history.begin(), entry);
    // The new entry is at the front, so the oldest ones drop out, each with its password. As the
    // limit is at least 1 here, the new entry stays: with a limit of 3 and three other accounts,
    // one goes.
    while (static_cast<std::int64_t>(history.size()) > options.fileHist) {
        Keychain::remove(history.back().id);
        history.pop_back();
    }
    options.history = std::move(history);
    OptionStore::shared().save();
    publishOptions();

    if (!options.passToHist) return;
    // Without a password from the caller, the one stored for the host is used. An empty one is not
    // stored.
    const std::optional<std::string> kept = password ? password : Keychain::password(currentHost->id);
    if (kept && !kept->empty()) Keychain::setPassword(*kept, entry.id);
}

void MainWindowController::menuNeedsUpdate(QMenu* menu) {
    // actions() returns a copy of the list, so removing from the menu inside the loop is fine.
    // Actions without a number in their data read as 0 and stay.
    for (QAction* action : menu->actions())
        if (action->data().toInt() >= addedItemTag) {
            menu->removeAction(action);
            delete action;
        }
    const std::vector<HostSetting>& history = OptionStore::shared().options.history;
    if (menu->objectName() != "connect" || history.empty()) return;
    menu->addSeparator()->setData(addedItemTag);
    for (std::size_t index = 0; index < history.size(); ++index) {
        const HostSetting& entry = history[index];
        const int tag = firstHistoryTag + static_cast<int>(index);
        const std::string title =
            historyNumber(index) + " " + entry.hostAdrs + " (" + entry.userName + ") " + entry.remoteInitDir;
        // The item keeps only its tag, and historyItem() looks the entry up again when it is
        // chosen.
        QAction* item =
            menu->addAction(MenuBuilder::literalTitle(title), this, [this, tag] { historyItem(tag); });
        item->setData(tag);
    }
}

void MainWindowController::historyItem(int tag) {
    const std::vector<HostSetting>& history = OptionStore::shared().options.history;
    const std::size_t index = static_cast<std::size_t>(tag - firstHistoryTag);
    // A tag below the first would wrap to a huge unsigned index, and one past the end means the
    // history has become shorter since. Both are ignored.
    if (tag < firstHistoryTag || index >= history.size()) return;
    // This has to be a copy: connect() may first disconnect the current session, which replaces
    // the history vector and would leave a reference dangling.
    const HostSetting entry = history[index];
    connect(entry, Keychain::password(entry.id));
}

} // namespace qarvo
