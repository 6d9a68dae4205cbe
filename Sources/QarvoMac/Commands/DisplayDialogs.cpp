/*
 * Runs the filter and sort dialogs against the shared options. Both follow one path: fill the
 * controls from the options, run the dialog, and only on "IDOK" read the controls back, save and
 * apply, so another answer changes nothing. The sort dialog repeats its four groups from one
 * table, with setSortGroup turning a stored number into checked buttons and readSortGroup turning
 * the buttons into a number again.
 */
#include "Commands/DisplayDialogs.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Settings/OptionStore.h"
#include "Shell/MainWindowController.h"
#include "Shell/WebLinks.h"

#include <array>

namespace qarvo {

namespace {

constexpr std::int64_t descending = 128;
constexpr std::array<const char*, 4> keyNames = {"NAME", "DATE", "SIZE", "EXT"};

// Folder groups use only the first two names of keyNames, so NAME and DATE must stay in front. A
// name's index in that array is also the stored sort key.
std::size_t keyCount(bool folders) {
    return folders ? 2 : keyNames.size();
}

std::string controlId(const std::string& prefix, const std::string& name) {
    return "SORT_" + prefix + "_" + name;
}

// Takes over the dialog's onOtherButton: "9" opens the documentation and other ids go to the
// optional handler. The window is captured by reference, so it must outlive the dialog.
void offerHelp(RCDialogController& dialog, MainWindowController& main,
               std::function<void(const std::string&)> other = {}) {
    dialog.onOtherButton = [&main, other = std::move(other)](const std::string& id) {
        if (id == "9")
            main.seams.opener->openURL(WebLinks::documentationURL());
        else if (other)
            other(id);
    };
}

// The options must hold their new values before this call, since they are written out and then
// applied to both panes.
void saveAndApply(MainWindowController& main) {
    OptionStore::shared().save();
    main.applyDisplayOptions();
}

// The member pointer names the option a group edits, so showing and reading run over the same
// table and cannot mix up groups.
struct SortGroup {
    const char* prefix;
    bool folders;
    std::int64_t Options::*option;
};
constexpr std::array<SortGroup, 4> sortGroups = {{
    {"LFILE", false, &Options::sortLocalFile},
    {"LDIR", true, &Options::sortLocalDir},
    {"RFILE", false, &Options::sortRemoteFile},
    {"RDIR", true, &Options::sortRemoteDir},
}};

} // namespace

void DisplayDialogs::showFilter(MainWindowController& main) {
    RCDialogController dialog("filter_dlg");
    Options& options = OptionStore::shared().options;
    dialog.view()->setText("FILTER_STR", options.filterStr);
    offerHelp(dialog, main, [&dialog](const std::string& id) {
        if (id != "FILTER_NOR") return;
        // The field is set before "IDOK" is passed on, because the new filter is read from the
        // field once the dialog has ended.
        dialog.view()->setText("FILTER_STR", "*");
        dialog.handleButton("IDOK");
    });
    if (dialog.runModal(&main) != "IDOK") return;
    options.filterStr = dialog.view()->text("FILTER_STR");
    saveAndApply(main);
}

void DisplayDialogs::showSort(MainWindowController& main) {
    RCDialogController dialog("sort_dlg");
    RCDialogView& view = *dialog.view();
    Options& options = OptionStore::shared().options;
    for (const SortGroup& group : sortGroups)
        setSortGroup(view, group.prefix, options.*group.option, group.folders);
    view.setCheck("SORT_SAVEHOST", options.sortSave);
    offerHelp(dialog, main);
    if (dialog.runModal(&main) != "IDOK") return;
    options.sortSave = view.isChecked("SORT_SAVEHOST");
    for (const SortGroup& group : sortGroups)
        options.*group.option = readSortGroup(view, group.prefix, group.folders);
    saveAndApply(main);
}

void DisplayDialogs::setSortGroup(RCDialogView& view, const std::string& prefix, std::int64_t setting,
                                  bool folders) {
    // The low seven bits hold the key and 128 the direction: 129 gives key 1, so DATE and REV are
    // checked. For files, 132 gives key 4, which is limited to 3 and checks EXT.
    const std::int64_t key = setting & 127;
    // An owner sort (from a column click) shows as the last file key; folders know name and date.
    const std::size_t index =
        folders ? (key == 1 ? 1 : 0) : static_cast<std::size_t>(std::min<std::int64_t>(key, 3));
    view.setCheck(controlId(prefix, keyNames[index]), true);
    view.setCheck(controlId(prefix, "REV"), (setting & descending) != 0);
}

std::int64_t DisplayDialogs::readSortGroup(const RCDialogView& view, const std::string& prefix,
                                           bool folders) {
    // With no key button checked the result stays 0, which is NAME. DATE with REV gives 1 + 128 =
    // 129.
    std::int64_t key = 0;
    for (std::size_t i = 0; i < keyCount(folders); ++i)
        if (view.isChecked(controlId(prefix, keyNames[i]))) key = static_cast<std::int64_t>(i);
    return key + (view.isChecked(controlId(prefix, "REV")) ? descending : 0);
}

} // namespace qarvo
