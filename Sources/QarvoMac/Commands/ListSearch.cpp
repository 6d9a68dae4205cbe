/*
 * Selects or finds entries by name in the active pane. Both commands take their pattern from a
 * dialog or from the shared State, build a NameMatcher and test the pane's current rows with it.
 * Selecting can also compare each match with the same-named entry of the other pane, while finding
 * goes forward from the current selection. The pattern and check boxes stay in memory, but the
 * regular expression mode is kept in the saved options, so both dialogs start with the same mode.
 */
#include "Commands/ListSearch.h"

#include "Commands/NameMatcher.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/WebLinks.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>

namespace qarvo {

namespace {

using Date = std::chrono::sys_seconds;

// An entry without a date counts as the distant past.
Date dateOf(const FileItem& item) {
    // The minimum makes an undated entry older than a dated one, while two undated entries count
    // as equally old.
    return item.date.value_or(Date::min());
}

FileListPane& activePane(MainWindowController& main) {
    return main.activeRemote ? *main.remote : *main.local;
}

// Saved at once, and regularExpressionMode reads the same option, so callers set the mode before
// they build a matcher from it.
void setFindMode(bool regularExpression) {
    OptionStore::shared().options.findMode = regularExpression ? 1 : 0;
    OptionStore::shared().save();
}

bool regularExpressionMode() {
    return OptionStore::shared().options.findMode == 1;
}

// Selects the rows alone, shows the first and gives the pane the keyboard.
void showSelection(FileListPane& pane, const std::vector<int>& rows) {
    pane.selectRows(rows);
    // An empty result still goes through selectRows, but there is no first row to scroll to.
    if (!rows.empty()) pane.table->scrollTo(pane.model().index(rows.front(), 0));
    pane.table->setFocus();
}

// Called after the matching, so that a problem the matcher notes by then also reaches the task
// log.
void reportProblem(MainWindowController& main, const NameMatcher& matcher) {
    if (matcher.problem()) main.appendTaskLog(*matcher.problem());
}

std::optional<ListSearch::Find> askFind(MainWindowController& main) {
    ListSearch::State& state = ListSearch::shared();
    RCDialogController dialog("find_dlg",
                              main.rc.string(main.activeRemote ? "IDS_MSGJPN051" : "IDS_MSGJPN050"));
    RCDialogView& view = *dialog.view();
    view.setText("INP_INPSTR", state.lastSearchPattern);
    view.setCheck("INP_ANONYMOUS", regularExpressionMode());
    if (dialog.runModal(&main) != "IDOK") return std::nullopt;
    state.lastSearchPattern = view.text("INP_INPSTR");
    setFindMode(view.isChecked("INP_ANONYMOUS"));
    // Pattern and mode are kept together as one find. Repeating it therefore gives the same search
    // even if the select dialog has since changed the last pattern or the mode.
    state.lastFind = ListSearch::Find{state.lastSearchPattern, regularExpressionMode()};
    return state.lastFind;
}

// The search begins below the lowest selected row on screen: with rows 2 and 5 selected it starts
// at 6. Without a selection, -1 + 1 gives row 0.
int startRow(const FileListPane& pane) {
    int highest = -1;
    for (const QModelIndex& index : pane.table->selectionModel()->selectedRows())
        highest = std::max(highest, index.row());
    return highest + 1;
}

} // namespace

ListSearch::State& ListSearch::shared() {
    static State state;
    return state;
}

// A match with no same-named entry in the other pane is always selected. Otherwise selectNoExist
// drops it outright, selectNoNew drops it when it is newer than the other entry and selectNoOld
// when it is older. Equal dates pass both date checks.
std::vector<int> ListSearch::rowsToSelect(const std::vector<FileItem>& rows,
                                          const std::vector<FileItem>& others, NameMatcher& matcher,
                                          const State& state) {
    std::vector<int> selected;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const FileItem& item = rows[row];
        if (!matcher.matches(item.name)) continue;
        const auto other = std::find_if(others.begin(), others.end(),
                                        [&](const FileItem& entry) { return entry.name == item.name; });
        if (other != others.end()) {
            if (state.selectNoExist) continue;
            if (state.selectNoNew && dateOf(item) > dateOf(*other)) continue;
            if (state.selectNoOld && dateOf(item) < dateOf(*other)) continue;
        }
        selected.push_back(static_cast<int>(row));
    }
    return selected;
}

// A negative start counts as 0, and a start past the end finds nothing. The search does not wrap
// round to the top.
std::optional<int> ListSearch::findRow(const std::vector<FileItem>& rows, int start, NameMatcher& matcher) {
    for (auto row = static_cast<std::size_t>(std::max(start, 0)); row < rows.size(); ++row)
        if (matcher.matches(rows[row].name)) return static_cast<int>(row);
    return std::nullopt;
}

void ListSearch::selectByPattern(MainWindowController& main) {
    State& state = shared();
    RCDialogController dialog(main.activeRemote ? "sel_remote_dlg" : "sel_local_dlg");
    RCDialogView& view = *dialog.view();
    view.setText("SEL_FNAME", state.lastSearchPattern);
    view.setCheck("SEL_REGEXP", regularExpressionMode());
    view.setCheck("SEL_NOOLD", state.selectNoOld);
    view.setCheck("SEL_NONEW", state.selectNoNew);
    view.setCheck("SEL_NOEXIST", state.selectNoExist);
    dialog.onOtherButton = [&main](const std::string& id) {
        if (id == "9") main.seams.opener->openURL(WebLinks::documentationURL());
    };
    // Without "IDOK" neither the shared state nor the pane's selection changes.
    if (dialog.runModal(&main) != "IDOK") return;
    state.lastSearchPattern = view.text("SEL_FNAME");
    setFindMode(view.isChecked("SEL_REGEXP"));
    state.selectNoOld = view.isChecked("SEL_NOOLD");
    state.selectNoNew = view.isChecked("SEL_NONEW");
    state.selectNoExist = view.isChecked("SEL_NOEXIST");

    FileListPane& pane = activePane(main);
    const FileListPane& other = main.activeRemote ? *main.local : *main.remote;
    NameMatcher matcher(state.lastSearchPattern, regularExpressionMode());
    // Compares the rows each pane is showing now, so an entry missing from the other pane's items
    // counts as not existing there.
    showSelection(pane, rowsToSelect(pane.items, other.items, matcher, state));
    reportProblem(main, matcher);
}

void ListSearch::findInList(MainWindowController& main, bool next) {
    // Repeating uses the last confirmed find without a dialog. If there has been none yet, the
    // user is asked just as for a new search.
    std::optional<Find> find = next ? shared().lastFind : std::nullopt;
    if (!find) find = askFind(main);
    if (!find) return;
    FileListPane& pane = activePane(main);
    NameMatcher matcher(find->pattern, find->regularExpression);
    // A found row becomes the only selection, so the next repeat starts one row below it. When
    // nothing matches, the selection stays where it was and a beep tells the user.
    if (const auto row = findRow(pane.items, startRow(pane), matcher))
        showSelection(pane, {*row});
    else
        QApplication::beep();
    reportProblem(main, matcher);
}

} // namespace qarvo
