#pragma once
// Select by pattern and find in the active pane's rows. The last pattern, the select dialog's
// check boxes and the last confirmed find live for the whole process, shared by both panes.
#include "Text/FileItem.h"

#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class MainWindowController;
class NameMatcher;

struct ListSearch {
    struct Find {
        std::string pattern;
        bool regularExpression = false;
    };
    struct State {
        std::string lastSearchPattern;
        bool selectNoOld = false;
        bool selectNoNew = false;
        bool selectNoExist = false;
        std::optional<Find> lastFind;
    };
    static State& shared();

    static void selectByPattern(MainWindowController& main);
    static void findInList(MainWindowController& main, bool next);

    // The rows to select: matching names, less those the other pane's same-named entry rules out.
    static std::vector<int> rowsToSelect(const std::vector<FileItem>& rows,
                                         const std::vector<FileItem>& others, NameMatcher& matcher,
                                         const State& state);
    // The first matching row from `start` on.
    static std::optional<int> findRow(const std::vector<FileItem>& rows, int start, NameMatcher& matcher);
};

} // namespace qarvo
