// Quick connect: a host typed as a name or a URL, remembered in a short history (never with its
// password) and connected as a one-off host that the host list never sees.
#include "Commands/QuickConnectTarget.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Platform/UserDefaults.h"
#include "Settings/HostStore.h"
#include "Shell/MainWindowController.h"

#include <QCheckBox>
#include <QComboBox>

namespace qarvo {

namespace {

const std::string quickHistoryKey = "QuickHistory";

// A missing or non-array value gives an empty history, and a single entry that is not a string
// discards the whole list.
std::vector<std::string> quickHistory() {
    std::vector<std::string> entries;
    const auto value = UserDefaults::shared().value(quickHistoryKey);
    if (!value || !value->is_array()) return entries;
    for (const auto& entry : *value) {
        if (!entry.is_string()) return {};
        entries.push_back(entry.get<std::string>());
    }
    return entries;
}

} // namespace

void MainWindowController::quickConnect() {
    RCDialogController dialog("hostname_dlg");
    RCDialogView& view = *dialog.view();
    view.setCheck("QHOST_PASV", true);
    view.setEnabled("QHOST_FWALL", false);
    if (auto* box = view.control<QComboBox>("QHOST_HOST")) {
        for (const std::string& entry : quickHistory())
            box->addItem(QString::fromStdString(entry));
        // Qt makes the first item added to an empty box the current one, so the text is cleared to
        // let the dialog open with an empty field.
        box->setEditText({});
    }
    if (dialog.runModal(this) != "IDOK") return;
    const std::string hostText = QuickConnectTarget::trimmed(view.text("QHOST_HOST"));
    if (hostText.empty()) return;
    // Remembered before the connection is tried, so a host that fails to connect is in the list
    // next time too.
    UserDefaults::shared().set(
        quickHistoryKey,
        QuickConnectTarget::updatedHistory(quickHistory(), QuickConnectTarget::historyForm(hostText)));
    // A form without this check box counts as not passive.
    const bool passive = view.control<QCheckBox>("QHOST_PASV") && view.isChecked("QHOST_PASV");
    // The default host settings are the base, and what was typed in the form goes on top.
    const QuickConnectTarget target =
        QuickConnectTarget::make(HostStore::shared().defaultSetting, hostText, view.text("QHOST_USER"),
                                 view.text("QHOST_PASS"), passive);
    connect(target.setting, target.password);
}

} // namespace qarvo
