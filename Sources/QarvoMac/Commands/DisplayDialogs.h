#pragma once
// The filter and sort dialogs: they edit the display options that decide which entries both panes
// show and in which order, save them and show the panes again.
#include <cstdint>
#include <string>

namespace qarvo {

class MainWindowController;
class RCDialogView;

struct DisplayDialogs {
    static void showFilter(MainWindowController& main);
    static void showSort(MainWindowController& main);

    // A sort setting (key in bits 0 to 6, 128 descending) shown in the group "SORT_<prefix>_…";
    // folder groups offer only name and date.
    static void setSortGroup(RCDialogView& view, const std::string& prefix, std::int64_t setting,
                             bool folders);
    static std::int64_t readSortGroup(const RCDialogView& view, const std::string& prefix, bool folders);
};

} // namespace qarvo
