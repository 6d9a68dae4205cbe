// The dispatcher's gate and registry: exact ids, and only the abort while busy.
#include "Shell/CommandDispatcher.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

TEST(CommandDispatcher, WhileBusyOnlyTheAbortRunsAndIdsMatchExactly) {
    CommandDispatcher dispatcher;
    std::vector<std::string> ran;
    for (const char* id : {"MENU_ABORT", "MENU_CONNECT", "MENU_REFRESH"})
        dispatcher.setHandler(id, [&ran, id] { ran.push_back(id); });
    bool busy = true;
    dispatcher.setBusyCheck([&busy] { return busy; });
    // "menu_abort" differs only in case and has no handler, so it is dropped without an error.
    for (const char* id : {"MENU_CONNECT", "MENU_REFRESH", "MENU_ABORT", "menu_abort"})
        dispatcher.dispatch(id);
    EXPECT_EQ(ran, std::vector<std::string>{"MENU_ABORT"});
    busy = false;
    for (const char* id : {"MENU_CONNECT", "Menu_Connect", "MENU_UNKNOWN", "MENU_ABORT"})
        dispatcher.dispatch(id);
    // MENU_CONNECT appears once, from this round: a command refused while busy is not kept for
    // later. The busy check is asked at each dispatch, so changing the captured flag is enough.
    EXPECT_EQ(ran, (std::vector<std::string>{"MENU_ABORT", "MENU_CONNECT", "MENU_ABORT"}));
}

TEST(CommandDispatcher, AHandlerMayReplaceItselfWhileItRuns) {
    CommandDispatcher dispatcher;
    int first = 0;
    int second = 0;
    // The inner call replaces the very function that is running. That one still finishes its call,
    // and the replacement answers from the next dispatch on.
    dispatcher.setHandler("MENU_SYNC", [&] {
        ++first;
        dispatcher.setHandler("MENU_SYNC", [&] { ++second; });
    });
    dispatcher.dispatch("MENU_SYNC");
    dispatcher.dispatch("MENU_SYNC");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace qarvo
