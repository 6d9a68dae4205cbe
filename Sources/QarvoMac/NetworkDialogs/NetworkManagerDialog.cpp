/*
 * Lists the network services of one category and turns the dialog's buttons into changes of the
 * system's connections. Refreshing is the hub: it runs on the timer, on a selection change and
 * after a button press, rereads the services, rebuilds the rows only if they differ and sets the
 * buttons. The list's rows and the stored services run in parallel, so a row number serves as an
 * index into both. A change fetches the one authorised reference first, brought up to date each
 * time, then calls the service editor, whose exceptions become alerts. A save reports its result
 * to the entry dialog, which stays open on false, so a new entry can be sent again under the same
 * identifier.
 */
#include "NetworkDialogs/NetworkManagerDialog.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "Network/NetworkServiceEditor.h"
#include "NetworkDialogs/NetworkDialogTexts.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "Platform/Process.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"

#include <QItemSelectionModel>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace qarvo {

namespace {

constexpr int refreshInterval = 1500;

// Whether a new entry's save was refused because the late answer's store came between the look-up
// and the save: NetworkManager refuses the identifier, and the connection is there now.
bool storedMeanwhile(const std::exception& error, NetworkPreferences& prefs, const std::string& id) {
    using Failure = NetworkServiceEditor::Failure;
    // The error arrives as a plain std::exception, so the cast tells the editor's own failures
    // from others. Those others, and failures of another kind, are reported to the user as usual.
    const auto* failure = dynamic_cast<const Failure*>(&error);
    if (!failure || failure->kind != Failure::Kind::identifierTaken) return false;
    // The look-up before the save found nothing, so the reference is brought up to date before it
    // is asked again.
    prefs.synchronize();
    return prefs.service(id) != nullptr;
}

// The order must match the fields of each row built in refresh(): name, kind, state.
QStringList columnTitles() {
    return {QString::fromStdString(L("名前", "Name")), QString::fromStdString(L("種類", "Type")),
            QString::fromStdString(L("状態", "Status"))};
}

} // namespace

NetworkManagerDialog::NetworkManagerDialog(NetworkConnection::Category category, AppSeams seams)
    : category_(category), seams_(std::move(seams)),
      controller_(std::make_unique<RCDialogController>(
          "netmanage_dlg", category == NetworkConnection::Category::vpn
                               ? std::optional<std::string>(L("VPN の管理", "Manage VPNs"))
                               : std::nullopt)) {
    // Without the tree the constructor stops here, leaving list_ and timer_ null. run(), refresh()
    // and selected() test list_ first for this reason.
    auto* tree = controller_->view()->control<QTreeView>("NET_LIST");
    if (!tree) return;
    list_ = new StringList(tree, columnTitles());
    // A new selection has to change which buttons are enabled. refresh() blocks this signal while
    // it rebuilds the rows, otherwise it would call itself.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refresh(); });
    QObject::connect(controller_.get(), &RCDialogController::otherButtonPressed, controller_.get(),
                     [this](const std::string& id) { press(id); });
    QObject::connect(controller_->view(), &RCDialogView::changed, controller_->view(),
                     [this](const std::string&) { refresh(); });
    timer_ = new QTimer(this);
    timer_->setInterval(refreshInterval);
    connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
}

// Defined here, where RCDialogController is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
NetworkManagerDialog::~NetworkManagerDialog() = default;

// The first match wins, so order matters: a kind holding both "l2tp" and "ipsec" gives "L2TP", and
// one holding both "ikev2" and "ipsec" gives "IKEv2". The comparison ignores ASCII case, but a
// kind returned as it stands keeps its own spelling.
std::string NetworkManagerDialog::kindTitle(const std::string& kind) {
    const std::string lower = asciiLowercased(kind);
    if (lower.find("pppoe") != std::string::npos) return "PPPoE";
    if (lower.find("l2tp") != std::string::npos) return "L2TP";
    if (lower.find("pptp") != std::string::npos) return "PPTP";
    if (lower.find("ikev2") != std::string::npos) return "IKEv2";
    if (lower.find("ipsec") != std::string::npos) return "Cisco IPSec";
    if (lower.starts_with("vpn")) return kind;
    return NetworkDialogTexts::modem.text();
}

// A status not listed here is shown unchanged rather than hidden. The result is for display only;
// updateButtons() works from the service itself.
std::string NetworkManagerDialog::stateText(const std::string& status) {
    if (status == "Connected") return L("接続中", "Connected");
    if (status == "Connecting") return L("接続しています", "Connecting");
    if (status == "Disconnecting") return L("切断しています", "Disconnecting");
    if (status == "Disconnected") return L("未接続", "Not connected");
    return status;
}

// Looked up anew on each call, so the settings button follows an installation or removal while the
// dialog is open.
std::string NetworkManagerDialog::settingsProgram() {
    return Process::findOnPath("nm-connection-editor").string();
}

// The first refresh fills the list before the window appears; waiting for the timer would leave it
// empty for 1.5 seconds.
void NetworkManagerDialog::run(QWidget* parent) {
    if (!list_) return;
    refresh();
    timer_->start();
    controller_->runModal(parent);
    timer_->stop();
}

// The pointer leads into shown_ and is good only until the next refresh() replaces that vector.
// Callers that open another window, during which the timer still fires, must copy the service
// first.
const NetworkManagerDialog::Service* NetworkManagerDialog::selected() const {
    if (!list_) return nullptr;
    const auto rows = list_->view()->selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    const int row = rows.first().row();
    return row >= 0 && row < static_cast<int>(shown_.size()) ? &shown_[static_cast<std::size_t>(row)]
                                                             : nullptr;
}

// A negative row clears the selection. Callers must have checked list_.
void NetworkManagerDialog::selectRow(int row) {
    QItemSelectionModel* selection = list_->view()->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = list_->index(row, 0);
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current item along with the selection, so keyboard movement starts from this row;
    // NoUpdate keeps the selection just made.
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void NetworkManagerDialog::refresh() {
    if (!list_) return;
    const Service* current = selected();
    // Copied as text because current points into shown_, which is replaced below. An empty string
    // means that nothing was selected.
    const std::string remembered = current ? current->id : std::string();
    auto services = NetworkConnection::services(category_);
    std::vector<StringList::Row> rows;
    for (const auto& service : services)
        rows.push_back({service.name, kindTitle(service.kind), stateText(service.status)});
    // Equal rows are not enough: if two services with the same name, kind and state swap places,
    // the texts match while each row stands for another identifier.
    const bool sameIDs = std::equal(services.begin(), services.end(), shown_.begin(), shown_.end(),
                                    [](const Service& a, const Service& b) { return a.id == b.id; });
    if (rows != list_->rows() || !sameIDs) {
        shown_ = std::move(services);
        {
            // Replacing the rows and selecting again would emit selectionChanged and enter
            // refresh() a second time, halfway through this one.
            const QSignalBlocker quiet(list_->view()->selectionModel());
            list_->setRows(std::move(rows));
            const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const Service& s) {
                return !remembered.empty() && s.id == remembered;
            });
            // A selected service that has gone leaves nothing selected.
            selectRow(found == shown_.end() ? -1 : static_cast<int>(found - shown_.begin()));
        }
        // The view did not hear of the new selection either, its signals being blocked, so it is
        // told to repaint.
        list_->view()->viewport()->update();
    } else {
        // The rows look the same, but the services may differ in something not shown, so the new
        // ones are kept. The selection stays untouched.
        shown_ = std::move(services);
    }
    // Called in both cases: a selection made by the user changes no row, and one made above sent
    // no signal.
    updateButtons();
}

void NetworkManagerDialog::updateButtons() {
    RCDialogView& view = *controller_->view();
    const Service* service = selected();
    view.setEnabled("NET_EDIT", service != nullptr);
    view.setEnabled("NET_DELETE", service != nullptr);
    view.setEnabled("NET_CONNECT", service && !service->isActive());
    // Hanging up stays possible while a service is already disconnecting, even if it no longer
    // counts as active.
    view.setEnabled("NET_DISCONNECT", service && (service->isActive() || service->status == "Disconnecting"));
    // The system's settings for networks are NetworkManager's own editor, when it is installed.
    view.setEnabled("NET_SYSPREF", !settingsProgram().empty());
}

void NetworkManagerDialog::press(const std::string& id) {
    if (id == "NET_NEW")
        createEntry();
    else if (id == "NET_EDIT")
        editSelected();
    else if (id == "NET_DELETE")
        deleteSelected();
    else if (id == "NET_CONNECT")
        startOrStop(true);
    else if (id == "NET_DISCONNECT")
        startOrStop(false);
    else if (id == "NET_SYSPREF")
        openSettings();
    // Shows the result of the action at once instead of at the next tick. After connecting or
    // disconnecting, the old state may still appear, since that work runs on another thread.
    refresh();
}

// An entry being edited may keep its own name, so its service is left out. createEntry() passes an
// empty identifier to get the names of all listed services with an identifier.
std::vector<std::string> NetworkManagerDialog::namesExcept(const std::string& id) const {
    std::vector<std::string> names;
    for (const auto& service : shown_)
        if (service.id != id) names.push_back(service.name);
    return names;
}

void NetworkManagerDialog::createEntry() {
    // Without NetworkManager's strongSwan plug-in the entry is kept as a profile file instead, made
    // once the entry dialog has closed.
    const auto becomesProfile = [](const NetworkServiceEditor::Entry& entry) {
        return entry.kind == NetworkServiceEditor::Kind::ikev2 && !NetworkServiceEditor::createsIKEv2();
    };
    // Declared outside the callback so that it outlives a failed save: each further OK in the same
    // entry dialog sends the identifier made by the first.
    std::string sentID;
    const auto entry =
        editNetworkEntry(category_, std::nullopt, namesExcept({}), controller_->window(), std::nullopt,
                         seams_, [&](const NetworkServiceEditor::Entry& typed, QWidget* dialog) {
                             // For an entry that becomes a profile, true lets the entry dialog
                             // close with nothing stored; the file is made afterwards. Otherwise
                             // the dialog closes only if saveNew() succeeds.
                             return becomesProfile(typed) || saveNew(typed, dialog, sentID);
                         });
    if (entry && becomesProfile(*entry)) createVPNProfile(*entry, controller_->window(), seams_);
}

void NetworkManagerDialog::editSelected() {
    if (!selected()) return;
    // The list may change under the entry dialog (the timer keeps running): work on a copy.
    const Service service = *selected();
    // Reading needs no authorisation, so the user is not asked for rights just by opening an
    // entry. No result means that the service can't be edited here.
    const auto loaded =
        NetworkServiceEditor::load(service.id, NetworkServiceEditor::readOnlyPreferences().get());
    if (!loaded) {
        showManagedNotice(service);
        return;
    }
    // The returned entry is not needed: the callback has already stored it when the dialog closes.
    editNetworkEntry(
        category_, loaded, namesExcept(service.id), controller_->window(), std::nullopt, seams_,
        [this](const NetworkServiceEditor::Entry& edited, QWidget* dialog) { return save(edited, dialog); });
}

bool NetworkManagerDialog::save(const NetworkServiceEditor::Entry& entry, QWidget* dialog) {
    NetworkPreferences* prefs = authorizedPreferences(dialog);
    if (!prefs) return false;
    try {
        NetworkServiceEditor::save(entry, *prefs, true);
        return true;
    } catch (const std::exception& error) {
        showError(error, dialog);
        return false;
    }
}

// Example: the first OK makes identifier A and the save gets no answer in time, so the dialog
// stays open. If NetworkManager stores A after that, the next OK finds it and goes to
// storeOverLateSave(). If A appears only between the look-up and the save, the identifier is
// refused as taken and the same path follows.
bool NetworkManagerDialog::saveNew(const NetworkServiceEditor::Entry& entry, QWidget* dialog,
                                   std::string& sentID) {
    NetworkPreferences* prefs = authorizedPreferences(dialog);
    if (!prefs) return false;
    if (sentID.empty()) sentID = prefs->newServiceID();
    if (!prefs->service(sentID)) {
        try {
            NetworkServiceEditor::save(entry, *prefs, true, sentID);
            return true;
        } catch (const std::exception& error) {
            if (!storedMeanwhile(error, *prefs, sentID)) {
                showError(error, dialog);
                return false;
            }
        }
    }
    // Reached only when a service with sentID exists, either found at the look-up or after the
    // refused save.
    return storeOverLateSave(entry, *prefs, dialog, sentID);
}

bool NetworkManagerDialog::storeOverLateSave(NetworkServiceEditor::Entry entry, NetworkPreferences& prefs,
                                             QWidget* dialog, const std::string& id) {
    // A save keeps a service's kind and device: one stored with others is made again as typed.
    const bool edit = NetworkServiceEditor::takesAsEdit(entry, id, prefs);
    try {
        if (edit) {
            // With its identifier set, the entry changes the stored service instead of adding one.
            entry.serviceID = id;
            NetworkServiceEditor::save(entry, prefs, true);
        } else {
            // The old service must go first, as its identifier would otherwise be taken. If the
            // save after it fails, the entry dialog stays open, and the next OK finds no service
            // under this identifier and saves the entry as new.
            NetworkServiceEditor::remove(id, prefs, true);
            NetworkServiceEditor::save(entry, prefs, true, id);
        }
    } catch (const std::exception& error) {
        showError(error, dialog);
        return false;
    }
    tellSavedLate(entry.name, edit, dialog);
    return true;
}

void NetworkManagerDialog::tellSavedLate(const std::string& name, bool changed, QWidget* dialog) {
    std::string message, detail;
    if (changed) {
        message = L("「" + name + "」は保存されていました", "\"" + name + "\" had been saved after all");
        detail = L("NetworkManager は、応答が時間に遅れた前回の保存でこの接続を作っていました。"
                   "その接続を今回の内容に変更したので、同じ接続が二つになることはありません。",
                   "NetworkManager made the connection from the save whose answer came too late. It has "
                   "now been changed to what you typed, so there is one such connection, not two.");
    } else {
        message = L("「" + name + "」は保存されていました。今回の内容に置き換えました。",
                    "\"" + name + "\" had been saved after all; it has been replaced by what you typed.");
        detail = L("NetworkManager は、応答が時間に遅れた前回の保存で、そのときの種類と装置のまま"
                   "この接続を作っていました。その接続を削除して今回の内容で作り直したので、"
                   "同じ接続が二つになることはありません。",
                   "NetworkManager made the connection from the save whose answer came too late, with the "
                   "type and device chosen then. It has been deleted and made again as you typed it, so "
                   "there is one such connection, not two.");
    }
    seams_.alerts->inform(message, detail, dialog, Alerts::Style::information);
}

void NetworkManagerDialog::deleteSelected() {
    if (!selected()) return;
    // The question below runs an event loop in which the timer can replace shown_, so the service
    // is copied.
    const Service service = *selected();
    if (!NetworkServiceEditor::load(service.id, NetworkServiceEditor::readOnlyPreferences().get())) {
        showManagedNotice(service);
        return;
    }
    Alerts::Request question;
    question.style = Alerts::Style::warning;
    question.message = L("「" + service.name + "」を削除しますか？", "Delete \"" + service.name + "\"?");
    question.informativeText = L("システムのネットワーク接続からも削除されます。",
                                 "It is also removed from the system's network connections.");
    question.buttons = {L("削除", "Delete"), NetworkDialogTexts::cancel.text()};
    question.parent = controller_->window();
    const int answer = seams_.alerts->show(question);
    // The answer is the button's index: 0 is Delete, and any other value leaves the service alone.
    if (answer != 0) return;
    NetworkPreferences* prefs = authorizedPreferences(controller_->window());
    if (!prefs) return;
    try {
        NetworkServiceEditor::remove(service.id, *prefs, true);
    } catch (const NetworkServiceEditor::Failure& failure) {
        // Handled here because the general text for a missing answer speaks of saving again, which
        // does not fit a deletion.
        if (failure.kind == NetworkServiceEditor::Failure::Kind::noAnswer)
            showError(
                L("NetworkManager が時間内に応答しませんでした。「" + service.name +
                      "」はこの後で削除されるかもしれません。",
                  "NetworkManager did not answer in time; it may still delete \"" + service.name + "\"."),
                controller_->window());
        else
            showError(failure, controller_->window());
    } catch (const std::exception& error) {
        showError(error, controller_->window());
    }
}

void NetworkManagerDialog::startOrStop(bool start) {
    const Service* service = selected();
    // The identifier is copied into the task, which holds nothing of this dialog: the list may
    // change, or the dialog close, before it runs.
    if (!service) return;
    // The dialog does not wait: the timer shows the service's progress.
    QThreadPool::globalInstance()->start([id = service->id, start] {
        if (start)
            NetworkConnection::start(id);
        else
            NetworkConnection::stop(id);
    });
}

void NetworkManagerDialog::openSettings() {
    const std::string program = settingsProgram();
    if (!program.empty()) seams_.opener->startDetached(program, {});
}

// The first change creates the reference and later ones bring it up to date. After a failure it is
// dropped, so the next attempt asks for authorisation anew. The dialog keeps ownership; null means
// the user has already seen the error, and callers just stop.
NetworkPreferences* NetworkManagerDialog::authorizedPreferences(QWidget* alertParent) {
    try {
        if (authorized_)
            authorized_->synchronize();
        else
            authorized_ = NetworkServiceEditor::authorizedPreferences();
    } catch (const std::exception& error) {
        authorized_.reset();
        showError(error, alertParent);
    }
    return authorized_.get();
}

void NetworkManagerDialog::showError(const std::exception& error, QWidget* alertParent) {
    using Failure = NetworkServiceEditor::Failure;
    // Failures not named below show their own text, and exceptions of other types show what().
    const auto* failure = dynamic_cast<const Failure*>(&error);
    std::string detail = error.what();
    // polkit's refusal looks the same whether the user cancelled its question or no one could be
    // asked (no authentication agent, a policy that says no): said, so no entry is lost unnoticed.
    if (failure && failure->kind == Failure::Kind::notAuthorized)
        detail =
            L("NetworkManager が変更を許可しませんでした (polkit の認証が拒否されたか、取り消されました)。",
              "NetworkManager did not allow the change: the authorization (polkit) was refused or "
              "cancelled.");
    else if (failure && failure->kind == Failure::Kind::noDevice)
        detail = L("モデム (装置) が見つかりません。", "The modem (device) was not found.");
    else if (failure && failure->kind == Failure::Kind::noAnswer)
        detail = L("NetworkManager が時間内に応答しませんでした (" + failure->text +
                       ")。変更はこの後で行われるかもしれません。もう一度保存すると、同じ接続を変更します"
                       " (二つ目は作りません)。",
                   "NetworkManager did not answer in time (" + failure->text +
                       "); it may still make the change. Saving again changes that same connection rather "
                       "than making a second one.");
    else if (failure)
        detail = failure->text;
    showError(detail, alertParent);
}

void NetworkManagerDialog::showError(const std::string& detail, QWidget* alertParent) {
    seams_.alerts->inform(L("システムのネットワーク接続を変更できませんでした。",
                            "Could not change the system's network connections."),
                          detail, alertParent, Alerts::Style::warning);
}

void NetworkManagerDialog::showManagedNotice(const Service& service) {
    // Decided once, so that the button offered and the meaning of the answer agree. Without the
    // editor, Cancel is the only button and has index 0, which is why the answer alone is not
    // enough below.
    const bool canOpen = !settingsProgram().empty();
    std::vector<std::string> buttons;
    if (canOpen) buttons.push_back(L("「ネットワーク接続」を開く", "Open Network Connections"));
    buttons.push_back(NetworkDialogTexts::cancel.text());
    Alerts::Request notice;
    notice.message = L("「" + service.name + "」はシステムのネットワーク接続で変更・削除してください",
                       "Change or delete \"" + service.name + "\" in the system's network connections");
    notice.informativeText =
        L("この画面で編めない接続 (IKEv2 など) は、「ネットワーク接続」(nm-connection-editor) などシステムの"
          "道具で変更・削除します。",
          "Connections this window cannot edit (IKEv2 among them) are changed or deleted with the system's "
          "own tools, such as Network Connections (nm-connection-editor).");
    notice.buttons = buttons;
    notice.parent = controller_->window();
    const int answer = seams_.alerts->show(notice);
    if (canOpen && answer == 0) openSettings();
}

void showNetworkManager(NetworkConnection::Category category, QWidget* parent, const AppSeams& seams) {
    // Each call makes a new dialog, so the authorised reference ends with it and the next opening
    // starts without one.
    NetworkManagerDialog dialog(category, seams);
    dialog.run(parent);
}

} // namespace qarvo
