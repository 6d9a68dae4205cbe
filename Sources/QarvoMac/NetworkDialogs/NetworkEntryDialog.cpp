/*
 * Shows one form for all kinds of network connection and turns its fields into an Entry. The
 * chosen kind drives everything: applyFieldRules refills the devices, relabels and enables fields
 * and sets the note, and validate applies that kind's rules on OK. Rows of the type and device
 * boxes are matched by index to kinds_ and devices_, so each pair has to keep the same order. run
 * ties it together: a valid form goes to the Save callback, which can keep the dialog open. A
 * separate function writes a VPN entry to a profile file instead.
 */
#include "NetworkDialogs/NetworkEntryDialog.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Network/VPNProfileFile.h"
#include "NetworkDialogs/NetworkDialogTexts.h"
#include "Platform/StringHelpers.h"
#include "Settings/AppLanguage.h"
#include "Shell/AppIdentity.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cctype>

namespace qarvo {

namespace {

// The list is never empty, which selectedKind relies on when it falls back to the first element.
// An entry being edited offers its own kind alone, so its kind cannot change.
std::vector<NetworkServiceEditor::Kind> kindsFor(NetworkConnection::Category category,
                                                 const std::optional<NetworkServiceEditor::Entry>& editing) {
    using Kind = NetworkServiceEditor::Kind;
    if (editing) return {editing->kind};
    if (category == NetworkConnection::Category::dialup) return {Kind::modem, Kind::pppoe};
    return {Kind::l2tp, Kind::ipsec, Kind::ikev2};
}

// NetworkManager's rule for an access point name: letters, digits, ".", "_" and "-", 64 at most.
bool isAccessPointName(const std::string& text) {
    // An empty name passes, which lets the network's default apply. "my.apn-1" passes and "my apn"
    // fails on the space. Taking each character as unsigned char matters because isalnum is
    // undefined for negative values, which bytes of non-ASCII text can be.
    return text.size() <= 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '_' || c == '-';
           });
}

// strongSwan refuses a shorter pre-shared key when it connects; it counts bytes, not characters.
constexpr std::size_t shortestPreSharedKey = 20;

} // namespace

// kinds_ and the flags are worked out from the members and not from the parameters, which have
// been moved from by then; category_ and editing_ must therefore be declared before them.
// ikev2Connection_ is settled once here, so the type's title, the note and the check on the
// secret's length agree while the dialog is open.
NetworkEntryDialog::NetworkEntryDialog(Category category, std::optional<Entry> editing,
                                       std::vector<std::string> namesInUse, std::optional<Entry> initial,
                                       AppSeams seams, Save save)
    : category_(category), editing_(std::move(editing)), namesInUse_(std::move(namesInUse)),
      initial_(std::move(initial)), seams_(std::move(seams)), save_(std::move(save)),
      kinds_(kindsFor(category_, editing_)),
      ikev2Connection_(category_ == Category::vpn && !editing_ && NetworkServiceEditor::createsIKEv2()),
      editingDialsNumber_(editing_ && editing_->kind == Kind::modem && editing_->serviceID &&
                          NetworkServiceEditor::dialsNumber(*editing_->serviceID)),
      controller_(std::make_unique<RCDialogController>(
          "netentry_dlg", category_ == Category::vpn ? std::optional<std::string>("VPN") : std::nullopt)) {
    fill();
}

NetworkEntryDialog::~NetworkEntryDialog() = default;

std::string NetworkEntryDialog::kindTitle(Kind kind) const {
    switch (kind) {
    case Kind::modem:
        return L("モバイル / Bluetooth モデム", "Mobile or Bluetooth modem");
    case Kind::pppoe:
        return "PPPoE";
    case Kind::l2tp:
        return "L2TP over IPSec";
    case Kind::ipsec:
        return "Cisco IPSec";
    case Kind::ikev2:
        return ikev2Connection_ ? "IKEv2" : L("IKEv2 (構成プロファイル)", "IKEv2 (configuration profile)");
    }
    return {};
}

void NetworkEntryDialog::fill() {
    RCDialogView& view = *controller_->view();
    // The types are added before the change handler is connected, so filling the box does not run
    // the field rules on a half-filled form.
    auto* type = view.control<QComboBox>("NET_TYPE");
    for (Kind kind : kinds_)
        type->addItem(QString::fromStdString(kindTitle(kind)));
    // The type can be chosen when there is a real choice and the entry is new.
    view.setEnabled("NET_TYPE", !editing_ && kinds_.size() >= 2);
    if (editing_) {
        view.setText("NET_NAME", editing_->name);
        view.setText("NET_ADDR", editing_->address);
        view.setText("NET_USER", editing_->user);
        view.setText("NET_GROUP", editing_->group);
        // Stored passwords are not shown. The hint matches entryFromFields, which reads an empty
        // field as "no change" while editing.
        const auto keep = QString::fromStdString(L("変えないときは空のまま", "Leave empty to keep"));
        view.control<QLineEdit>("NET_PASS")->setPlaceholderText(keep);
        view.control<QLineEdit>("NET_SECRET")->setPlaceholderText(keep);
    }
    if (category_ == Category::vpn) {
        view.control("NET_DEVICE_LABEL")->hide();
        view.control("NET_DEVICE")->hide();
    }
    QObject::connect(&view, &RCDialogView::changed, &view, [this](const std::string& id) {
        if (id == "NET_TYPE") applyFieldRules();
        // A new device changes what the address field means, so its label and the note follow.
        // applyFieldRules is not called here because it would rebuild the very list the user is
        // choosing from.
        if (id == "NET_DEVICE") {
            showAddressLabel(selectedKind());
            setNote(selectedKind());
        }
    });
    // An initial entry of a kind that is not offered is ignored as a whole. It is applied after
    // the edited entry's values, so its texts win where both are given.
    if (initial_ && std::find(kinds_.begin(), kinds_.end(), initial_->kind) != kinds_.end()) {
        type->setCurrentIndex(
            static_cast<int>(std::find(kinds_.begin(), kinds_.end(), initial_->kind) - kinds_.begin()));
        view.setText("NET_NAME", initial_->name);
        view.setText("NET_ADDR", initial_->address);
        view.setText("NET_USER", initial_->user);
        view.setText("NET_PASS", initial_->password.value_or(""));
        view.setText("NET_SECRET", initial_->secret.value_or(""));
        view.setText("NET_GROUP", initial_->group);
    }
    // Called directly because the selected type may not have changed above, for instance when no
    // initial entry was given.
    applyFieldRules();
}

NetworkEntryDialog::Kind NetworkEntryDialog::selectedKind() const {
    // No selection, index -1, falls back to the first kind.
    const int index = controller_->view()->control<QComboBox>("NET_TYPE")->currentIndex();
    return index >= 0 && index < static_cast<int>(kinds_.size()) ? kinds_[static_cast<std::size_t>(index)]
                                                                 : kinds_[0];
}

void NetworkEntryDialog::refillDevices(Kind kind) {
    auto* combo = controller_->view()->control<QComboBox>("NET_DEVICE");
    // The choice is remembered by its text because its row may move: a device in row 1 can be in
    // row 2 once another has been plugged in.
    const QString remembered = combo->currentIndex() >= 0 ? combo->currentText() : QString();
    devices_ = NetworkServiceEditor::devices(kind);
    // The edited entry's device may be unplugged now. It is then put first under its plain device
    // name, so the entry still shows and keeps it.
    if (editing_ && NetworkServiceEditor::usesDevice(kind) &&
        std::none_of(devices_.begin(), devices_.end(),
                     [&](const auto& d) { return d.bsdName == editing_->device; }))
        devices_.insert(devices_.begin(), {editing_->device, editing_->device});
    combo->clear();
    for (const auto& device : devices_)
        combo->addItem(QString::fromStdString(device.displayName));
    // QComboBox selects the first item added to an empty box, so the selection has to be set
    // again. With nothing remembered, or a remembered device that is gone, it becomes -1 and the
    // user has to choose; validate refuses a device kind without a selection.
    combo->setCurrentIndex(remembered.isEmpty() ? -1 : combo->findText(remembered));
    // Runs last, so while editing the entry's own device wins over the remembered text.
    if (editing_)
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].bsdName == editing_->device) combo->setCurrentIndex(static_cast<int>(i));
}

void NetworkEntryDialog::applyFieldRules() {
    const Kind kind = selectedKind();
    // Comes first because the address label and the note below depend on devices_ and on the
    // selected row.
    refillDevices(kind);
    RCDialogView& view = *controller_->view();
    // Kinds fall into two groups here: those that use a device, and the VPN kinds, which take a
    // secret instead.
    const bool vpn = !NetworkServiceEditor::usesDevice(kind);
    view.setText("NET_DEVICE_LABEL",
                 kind == Kind::pppoe ? L("インターフェース", "Interface") : NetworkDialogTexts::modem.text());
    showAddressLabel(kind);
    view.setEnabled("NET_SECRET", vpn);
    // NetworkManager's L2TP plug-in takes no group.
    view.setEnabled("NET_GROUP", vpn && kind != Kind::l2tp);
    view.setText("NET_GROUP_LABEL",
                 kind == Kind::ikev2 ? L("リモート ID", "Remote ID") : L("グループ名", "Group name"));
    // An existing connection keeps its device, so the box is for show while editing.
    view.setEnabled("NET_DEVICE", !editing_ && NetworkServiceEditor::usesDevice(kind));
    setNote(kind);
}

bool NetworkEntryDialog::dialsNumber() const {
    // While editing, the answer comes from the saved service, as found at construction. Otherwise
    // it is that of the selected device, and with none selected it is false, so the label reads
    // "APN".
    if (editing_) return editingDialsNumber_;
    const int device = controller_->view()->control<QComboBox>("NET_DEVICE")->currentIndex();
    return device >= 0 && device < static_cast<int>(devices_.size()) &&
           devices_[static_cast<std::size_t>(device)].dialsNumber;
}

// A GSM or LTE network is told by its access point name; only a CDMA modem has a number to dial.
void NetworkEntryDialog::showAddressLabel(Kind kind) {
    // All these meanings share the one field NET_ADDR, which validate and entryFromFields read
    // whatever its label says.
    controller_->view()->setText("NET_ADDR_LABEL", kind == Kind::pppoe ? L("サービス名", "Service name")
                                                   : kind != Kind::modem ? L("サーバー", "Server")
                                                   : dialsNumber()       ? L("番号", "Number")
                                                                         : L("APN", "APN"));
}

void NetworkEntryDialog::setNote(Kind kind) {
    std::string note;
    switch (kind) {
    // Three cases in order: no device at all, a selected device that dials a number, and the rest,
    // which includes a list where nothing is selected yet.
    case Kind::modem:
        // NetworkManager dials mobile-broadband modems and Bluetooth phones, never a phone line.
        note = devices_.empty()
                   ? L("モデムが見つかりません。モバイル通信のモデムをつなぐか、ダイアルアップのできる電話を "
                       "Bluetooth でペアリングしてください。電話回線のモデムは Linux では使えません。",
                       "No modem was found. Connect a mobile-broadband modem or pair a phone that offers "
                       "dial-up over Bluetooth; phone-line modems do not work on Linux.")
               : dialsNumber()
                   ? L("CDMA のモデムで接続します。番号が空なら #777 を送ります (ダイヤルするかどうかは "
                       "NetworkManager とモデムしだいです)。",
                       "Connects through a CDMA modem. An empty number is sent as #777; whether it is "
                       "dialled is up to NetworkManager and the modem.")
                   : L("モバイル通信のモデムか Bluetooth でダイアルアップのできる電話で接続します。APN "
                       "(アクセスポイント名) が空ならネットワークの既定を使います。",
                       "Dials through a mobile-broadband modem or a phone's Bluetooth dial-up. With no "
                       "APN (access point name), the network's default is used.");
        break;
    case Kind::pppoe:
        note = L("サービス名はプロバイダから指定がなければ空のままでかまいません。",
                 "Leave the service name empty unless your provider specifies one.");
        break;
    case Kind::l2tp:
        note = L("グループ名は使いません (NetworkManager の L2TP プラグインにはありません)。接続はあなたの"
                 "ユーザーだけが使えます。",
                 "No group name: NetworkManager's L2TP plug-in has none. The connection is made for your "
                 "user account alone.");
        break;
    case Kind::ipsec:
        note = L("接続はあなたのユーザーだけが使えます。このコンピュータのほかのユーザーは使えません。",
                 "The connection is made for your user account alone; other users of this computer "
                 "cannot use it.");
        break;
    case Kind::ikev2:
        // The plug-in keeps one secret, so a password typed beside a shared secret is not stored.
        note = ikev2Connection_
                   ? L("リモート ID は空ならサーバーと同じ。あなた専用の VPN (strongSwan) "
                       "として作ります。共有シークレットがあればパスワードは保存しません。",
                       "Remote ID defaults to the server. It is made your own NetworkManager VPN "
                       "(strongSwan); with a shared secret, the password is not stored.")
                   : L("リモート ID は空ならサーバーと同じ。NetworkManager の strongSwan "
                       "プラグインが使えないため、プロファイルをファイルに保存します。",
                       "Remote ID defaults to the server. NetworkManager's strongSwan plug-in is not "
                       "available, so the profile is saved to a file.");
        break;
    }
    controller_->view()->setText("NET_NOTE", note);
}

// The result is false on each call, so validate can show the message and refuse in one expression.
bool NetworkEntryDialog::reject(const std::string& message) {
    Alerts::Request request;
    request.style = Alerts::Style::warning;
    request.message = message;
    request.parent = controller_->window();
    seams_.alerts->show(request);
    return false;
}

bool NetworkEntryDialog::validate(const std::string& id) {
    // Buttons other than OK close the dialog without any check, so a half-filled form can be
    // cancelled.
    if (id != "IDOK") return true;
    const RCDialogView& view = *controller_->view();
    const std::string name = trimmed(view.text("NET_NAME"));
    const Kind kind = selectedKind();
    if (name.empty()) return reject(L("名前を入れてください。", "Enter a name."));
    // The match is exact, with case counting, and makes no exception for the entry being edited. A
    // caller must leave that entry's own name out of the list, or saving it unrenamed would be
    // refused.
    if (std::find(namesInUse_.begin(), namesInUse_.end(), name) != namesInUse_.end())
        return reject(L("同じ名前の接続があります。", "A connection with the same name exists."));
    if (NetworkServiceEditor::usesDevice(kind) && view.control<QComboBox>("NET_DEVICE")->currentIndex() < 0)
        return reject(kind == Kind::pppoe ? L("インターフェースを選んでください。", "Choose an interface.")
                                          : L("モデムが見つかりません。", "No modem was found."));
    // NetworkManager refuses a PPPoE connection without a user name.
    if (kind == Kind::pppoe)
        return !trimmed(view.text("NET_USER")).empty() ||
               reject(L("ユーザー名を入れてください。", "Enter the user name."));
    // PPPoE has already returned above, so its service name may stay empty. A modem's address may
    // be empty too; from the modem check on, the address is a server and is required.
    const std::string address = trimmed(view.text("NET_ADDR"));
    // The access point rule is skipped for a device that dials, since a number such as "#777"
    // would fail it.
    if (kind == Kind::modem)
        return dialsNumber() || isAccessPointName(address) ||
               reject(
                   L("APN (アクセスポイント名) に使えるのは英数字と「.」「_」「-」だけで、64 文字までです。",
                     "The APN (access point name) may hold only letters, digits, \".\", \"_\" and \"-\", "
                     "at most 64 characters."));
    if (address.empty()) return reject(L("サーバーを入れてください。", "Enter the server."));
    // vpnc stops without a group ("missing IPSec ID").
    if (kind == Kind::ipsec && trimmed(view.text("NET_GROUP")).empty())
        return reject(L("グループ名を入れてください。", "Enter the group name."));
    // Not trimmed, because spaces may be part of a secret. An empty one passes, as the user may
    // sign in with a password. In UTF-8, 19 plain letters are refused while 7 kana, at 3 bytes
    // each, make 21 and pass.
    const std::string secret = view.text("NET_SECRET");
    if (kind == Kind::ikev2 && ikev2Connection_ && !secret.empty() && secret.size() < shortestPreSharedKey)
        return reject(
            L("共有シークレットは 20 バイト以上にしてください (strongSwan は短いものを受け付けません)。",
              "The shared secret must be at least 20 bytes long: strongSwan refuses a shorter one."));
    return true;
}

NetworkEntryDialog::Entry NetworkEntryDialog::entryFromFields() const {
    const RCDialogView& view = *controller_->view();
    // Starting from the edited entry keeps what the form has no field for, such as its serviceID.
    Entry entry = editing_.value_or(Entry{});
    entry.name = trimmed(view.text("NET_NAME"));
    entry.address = trimmed(view.text("NET_ADDR"));
    entry.user = trimmed(view.text("NET_USER"));
    entry.kind = selectedKind();
    const int device = view.control<QComboBox>("NET_DEVICE")->currentIndex();
    // Without a valid row the device stays as it was: the edited entry's, or the default of a new
    // one.
    if (NetworkServiceEditor::usesDevice(entry.kind) && device >= 0 &&
        device < static_cast<int>(devices_.size()))
        entry.device = devices_[static_cast<std::size_t>(device)].bsdName;
    const bool vpn = NetworkServiceEditor::usesSecret(entry.kind);
    // The group is cleared for kinds that take none, so text left in the disabled field after a
    // change of type is not saved.
    entry.group = vpn && entry.kind != Kind::l2tp ? trimmed(view.text("NET_GROUP")) : "";
    // Editing: an empty field keeps what is stored.
    const auto typed = [&](const char* id) -> std::optional<std::string> {
        // Read untrimmed, unlike the name and the address. For a new entry an empty field gives an
        // empty string and not none.
        const std::string text = view.text(id);
        if (editing_ && text.empty()) return std::nullopt;
        return text;
    };
    entry.password = typed("NET_PASS");
    entry.secret = vpn ? typed("NET_SECRET") : std::nullopt;
    return entry;
}

std::optional<NetworkEntryDialog::Entry> NetworkEntryDialog::run(QWidget* parent) {
    // Runs when a button is about to close the dialog. The callback sees a form that has passed
    // validate, and if it returns false the dialog stays open with everything typed still in
    // place. Cancel does not reach it.
    controller_->shouldClose = [this](const std::string& id) {
        return validate(id) && (id != "IDOK" || !save_ || save_(entryFromFields(), controller_->window()));
    };
    if (controller_->runModal(parent) != "IDOK") return std::nullopt;
    // The fields are read again after closing; controller_ still owns the form at this point.
    return entryFromFields();
}

std::optional<NetworkServiceEditor::Entry>
editNetworkEntry(NetworkConnection::Category category, std::optional<NetworkServiceEditor::Entry> editing,
                 std::vector<std::string> namesInUse, QWidget* parent,
                 std::optional<NetworkServiceEditor::Entry> initial, const AppSeams& seams,
                 NetworkEntryDialog::Save save) {
    // The dialog lives for this call alone, so the Save callback runs, if it does, before the
    // function returns.
    NetworkEntryDialog dialog(category, std::move(editing), std::move(namesInUse), std::move(initial), seams,
                              std::move(save));
    return dialog.run(parent);
}

void createVPNProfile(const NetworkServiceEditor::Entry& entry, QWidget* parent, const AppSeams& seams) {
    FileChooser::Request request;
    request.title = L("プロファイルの保存", "Save Profile");
    request.suggestedName = VPNProfileFile::fileName(entry.name);
    request.filter = "Configuration profiles (*.mobileconfig)";
    request.parent = parent;
    const auto chosen = seams.files->saveFile(request);
    // A cancelled file panel ends quietly: no file, no message.
    if (!chosen) return;
    try {
        // Any standard exception from writing is shown with its own text, and the success message
        // below is then skipped.
        VPNProfileFile::write(*chosen, entry, AppIdentity::identifier().toStdString());
    } catch (const std::exception& error) {
        seams.alerts->inform(L("プロファイルを作れませんでした。", "Could not create the profile."),
                             error.what(), parent, Alerts::Style::warning);
        return;
    }
    // The message says where the file went and that no connection exists yet, since writing the
    // profile sets up nothing in NetworkManager.
    seams.alerts->inform(
        L("VPN「" + entry.name + "」のプロファイルを作りました",
          "Created a profile for the VPN \"" + entry.name + "\""),
        L("保存先: " + chosen->string() +
              "\nNetworkManager の IKEv2 プラグイン (network-manager-strongswan) "
              "が使えないため、VPN 接続は作っていません。プラグインを入れてから作り直すか、Mac や iPhone "
              "でこのファイルを開いてインストールしてください。",
          "Saved to " + chosen->string() +
              ".\nNetworkManager's IKEv2 plug-in (network-manager-strongswan) is not available, so no VPN "
              "connection was made. Install the plug-in and create the entry again, or open the file on a "
              "Mac or an iPhone to install it."),
        parent);
}

} // namespace qarvo
