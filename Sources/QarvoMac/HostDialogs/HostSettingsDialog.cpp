/*
 * Builds the host settings sheet, adds controls to its page templates and keeps dependent controls
 * enabled or disabled to match. It edits its own copies of the host and password, which run hands
 * back only when the sheet is accepted. The protocol choice ties several pages together: the radio
 * buttons on the encryption page hold it, the popup on the main page mirrors them, and
 * updateCryptPage passes a change on to the tunnel page. The popup is filled from the radio
 * buttons, so addProtocolBox has to run before addMainPageExtras.
 */
#include "HostDialogs/HostSettingsDialog.h"

#include "Dialogs/DialogButton.h"
#include "Dialogs/DialogLabel.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "Platform/AppPaths.h"
#include "Settings/AppLanguage.h"
#include "Shell/WebLinks.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

namespace qarvo {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// A label in the secondary colour; wraps when given a height for several lines.
DialogLabel* noteLabel(QWidget* parent, double points, const QRectF& frame) {
    auto* label = new DialogLabel(parent);
    // Notes name network services, which are not ours to read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(RCDialogView::dialogFont(points));
    label->setForegroundRole(QPalette::PlaceholderText);
    // Heights of 46 and 44 wrap; the empty frame given for the main page's note has height 0, so
    // that note stays on one line and placeFitting can size it.
    label->setWordWrap(frame.height() > 20);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RCDialogView::place(label, frame);
    return label;
}

// Puts a widget at its fitting size with its top left corner at the point.
void placeFitting(QWidget* widget, double x, double y) {
    widget->adjustSize();
    RCDialogView::place(widget, QRectF(x, y, widget->sizeHint().width(), widget->sizeHint().height()));
}

// Only ever widens: a page without a container, or one already as wide, keeps its width. Callers
// do this before reading the page's width for their layout.
void widenToContainer(RCDialogView& page) {
    const QWidget* container = page.parentWidget();
    if (container && page.width() < container->width()) page.setFixedWidth(container->width());
}

} // namespace

// These names both load the sheet's pages and serve as the keys that page() looks up.
const std::vector<std::string>& HostSettingsDialog::pageNames() {
    static const std::vector<std::string> names = {"hset_main_dlg",   "hset_adv_dlg",   "hset_code_dlg",
                                                   "hset_dialup_dlg", "hset_vpn_dlg",   "hset_tunnel_dlg",
                                                   "hset_adv2_dlg",   "hset_crypt_dlg", "hset_adv3_dlg"};
    return names;
}

// The order is shared: entry k belongs to title k in addProtocolBox, to sshRadios_[k] and to row k
// of the protocol popup. A reordering or a new protocol has to be made in the titles as well. The
// first entry is also the fallback when no button is checked.
const std::vector<std::int64_t>& HostSettingsDialog::protocolValues() {
    static const std::vector<std::int64_t> values = {HostSetting::protocolAuto, HostSetting::protocolFTP,
                                                     HostSetting::protocolSFTP, HostSetting::protocolSCP};
    return values;
}

HostSettingsDialog::HostSettingsDialog(HostSetting host, std::string password, bool isDefault,
                                       const DialogEnvironment& environment)
    : host_(std::move(host)), password_(std::move(password)), isDefault_(isDefault), env_(environment) {
    const std::string title = isDefault_ ? L("既定のホストの設定", "Default Host Settings")
                                         : RCResource::shared().string("IDS_HOSTSETTING");
    // The sheet has to exist before loadPages, since page() finds the pages through it.
    sheet_ = std::make_unique<PropertySheet>(qtext(title), pageNames(), 470, WebLinks::documentationURL());
    loadPages();
}

HostSettingsDialog::~HostSettingsDialog() = default;

// Callers here use the result without a null check, so the name has to be one from pageNames().
RCDialogView* HostSettingsDialog::page(const std::string& name) const {
    return sheet_->page(name);
}

// A cancelled sheet returns before collect, so the caller gets none instead of partly edited
// settings.
std::optional<HostSettingsDialog::Result> HostSettingsDialog::run(QWidget* parent) {
    if (QWidget* first = page("hset_main_dlg")->control("HSET_HOST")) first->setFocus();
    if (!sheet_->runModal(parent)) return std::nullopt;
    collect();
    return Result{host_, password_};
}

// A saved service that no longer exists is added at the end, so opening the dialog does not
// silently switch the host to another one. With services Work and Home and saved name Old, the
// list reads Home, Work, Old with Old selected. An empty saved name makes no selection here, and a
// null popup is ignored.
void HostSettingsDialog::fillNetworkPopup(QComboBox* popup, NetworkServiceSource::Category category,
                                          const std::string& saved) {
    if (!popup) return;
    std::vector<std::string> names = env_.network.serviceNames(category);
    std::sort(names.begin(), names.end());
    popup->clear();
    for (const std::string& name : names)
        popup->addItem(qtext(name));
    if (saved.empty()) return;
    if (std::find(names.begin(), names.end(), saved) == names.end()) popup->addItem(qtext(saved));
    popup->setCurrentIndex(popup->findText(qtext(saved), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// ---- the controls the window adds to the templates

void HostSettingsDialog::addProtocolBox() {
    RCDialogView& crypt = *page("hset_crypt_dlg");
    widenToContainer(crypt);
    const double pw = crypt.width();
    auto* box = new QGroupBox(qtext(L("接続の方式", "Protocol")), &crypt);
    box->setFont(RCDialogView::dialogFont());
    RCDialogView::place(box, QRectF(13.3, 120.9, pw - 26.6, 166));
    auto* content = new QWidget(box);
    // The content starts 18 below the top of the box and is 148 high, which together fill the
    // box's 166. Positions from here on are relative to this inner widget.
    RCDialogView::place(content, QRectF(0, 18, pw - 26.6, 148));
    const double cw = content->width();

    const std::vector<std::string> titles = {L("自動", "Automatic"), "FTP / FTPS", "SFTP (SSH)", "SCP (SSH)"};
    double x = 8;
    for (std::size_t k = 0; k < titles.size(); ++k) {
        auto* radio = new QRadioButton(qtext(titles[k]), content);
        radio->setFont(RCDialogView::dialogFont());
        // Qt's own exclusion is switched off, so sshProtocolChanged and protocolPopupChanged have
        // to see to it that exactly one button stays checked.
        radio->setAutoExclusive(false);
        placeFitting(radio, x, 6);
        // QRect::right() is one less than left plus width, hence the 1; 18 is the gap. A button at
        // 8 that is 60 wide has its right at 67, so the next one starts at 86.
        x = radio->geometry().right() + 1 + 18;
        radio->setChecked(protocolValues()[k] == host_.sshProtocol);
        connect(radio, &QRadioButton::clicked, this, [this, radio] { sshProtocolChanged(radio); });
        sshRadios_.push_back(radio);
    }
    // A stored value outside protocolValues() checks no button, so the choice falls back to
    // Automatic.
    if (std::none_of(sshRadios_.begin(), sshRadios_.end(), [](QRadioButton* r) { return r->isChecked(); }))
        sshRadios_.front()->setChecked(true);

    auto* keyLabel = new DialogLabel(qtext(L("SSH の秘密鍵 (空なら ~/.ssh の設定のまま)",
                                             "SSH private key (empty: use your ~/.ssh settings)")),
                                     content);
    keyLabel->setFont(RCDialogView::dialogFont());
    RCDialogView::place(keyLabel, QRectF(8, 36, cw - 16, 18));
    sshKeyField_ = new QLineEdit(qtext(host_.sshKeyFile), content);
    sshKeyField_->setFont(RCDialogView::dialogFont());
    sshKeyField_->setPlaceholderText("~/.ssh/id_ed25519");
    RCDialogView::place(sshKeyField_, QRectF(8, 58, cw - 60, 22));
    sshKeyButton_ = new DialogButton("...", content);
    sshKeyButton_->setFont(RCDialogView::dialogFont());
    RCDialogView::place(sshKeyButton_, QRectF(cw - 48, 54, 40, 30));
    connect(sshKeyButton_, &QPushButton::clicked, this, [this] { chooseSSHKey(); });
    auto* explanation = noteLabel(content, 11, QRectF(8, 86, cw - 16, 46));
    explanation->setText(qtext(
        L("自動: FTP / FTPS につながらなければ SFTP、だめなら SCP でつなぎます。SFTP と SCP はシステムの "
          "ssh を使います "
          "(~/.ssh/config や known_hosts もそのまま)。ポートが 21 のままなら 22 につなぎます。",
          "Automatic: if FTP / FTPS cannot connect, SFTP and then SCP are tried. SFTP and SCP use the "
          "system's ssh "
          "(your ~/.ssh/config and known_hosts apply). If the port is left at 21, port 22 is used.")));
    // Sets the first enabled states. It comes last because it reads the radio buttons and changes
    // the key field and its button.
    updateCryptPage();
}

void HostSettingsDialog::addMainPageExtras() {
    RCDialogView& main = *page("hset_main_dlg");
    widenToContainer(main);
    const QWidget* lastDir = main.control("HSET_LASTDIR");
    // bottom() is likewise one less than top plus height. The new row starts below the last
    // directory control, or at 200 if the template has none: the label is then at 216 and the
    // popup at 211.
    const double y0 = lastDir ? lastDir->geometry().bottom() + 1 : 200;
    auto* label = new DialogLabel(qtext(L("接続プロトコル", "Protocol")), &main);
    label->setFont(RCDialogView::dialogFont());
    placeFitting(label, 13.3, y0 + 16);
    protocolPopup_ = new QComboBox(&main);
    protocolPopup_->setFont(RCDialogView::dialogFont());
    // Taking the texts from the radio buttons keeps the popup's rows in the same order, so an
    // index in one is an index in the other.
    for (QRadioButton* radio : sshRadios_)
        protocolPopup_->addItem(radio->text());
    const auto on =
        std::find_if(sshRadios_.begin(), sshRadios_.end(), [](QRadioButton* r) { return r->isChecked(); });
    protocolPopup_->setCurrentIndex(on == sshRadios_.end() ? 0 : static_cast<int>(on - sshRadios_.begin()));
    RCDialogView::place(protocolPopup_, QRectF(label->geometry().right() + 1 + 10, y0 + 11, 150, 26));
    // activated fires only when the user picks a row, not on setCurrentIndex, so
    // sshProtocolChanged can move the popup without being answered by protocolPopupChanged.
    connect(protocolPopup_, &QComboBox::activated, this, [this] { protocolPopupChanged(); });
    auto* note = noteLabel(&main, 11, QRectF());
    note->setText(qtext(L("(SFTP・SCP の鍵などは「暗号化」タブ)", "(SSH key etc. on the Encryption tab)")));
    // The fitting size comes from the text, so the note is placed only after its text is set.
    placeFitting(note, protocolPopup_->geometry().right() + 1 + 8, y0 + 18);
}

void HostSettingsDialog::addDialupExtras() {
    RCDialogView& dialup = *page("hset_dialup_dlg");
    // The note stays empty until updateDialupPage chooses its text.
    dialupNote_ = noteLabel(&dialup, 12, QRectF(13.3, 208.65, 366.7, 44));
    phonebookButton_ = new DialogButton(qtext(L("電話帳の編集...", "Edit Phonebook...")), &dialup);
    phonebookButton_->setFont(RCDialogView::dialogFont());
    // The font is set before this because the fitting width depends on it. The cast is valid since
    // the button was created as a DialogButton just above.
    RCDialogView::place(
        phonebookButton_,
        QRectF(31.1, 163.8, static_cast<DialogButton*>(phonebookButton_)->fittingWidth() + 10, 30));
    connect(phonebookButton_, &QPushButton::clicked, this, [this] { editPhonebook(); });
}

// ---- page updates

std::int64_t HostSettingsDialog::currentProtocol() const {
    // Until addProtocolBox has made the buttons, the stored protocol answers, so the update
    // methods can already run at that stage.
    if (sshRadios_.empty()) return host_.sshProtocol;
    for (std::size_t k = 0; k < sshRadios_.size(); ++k)
        if (sshRadios_[k]->isChecked()) return protocolValues()[k];
    return protocolValues().front();
}

// Automatic counts as FTP because it tries FTP / FTPS first; its TLS and tunnel settings therefore
// have to stay available.
bool HostSettingsDialog::ftpLike() const {
    const std::int64_t protocol = currentProtocol();
    return protocol == HostSetting::protocolAuto || protocol == HostSetting::protocolFTP;
}

// The conditions are nested. The RAS option switches off the whole page, its main check box
// included; without it the entry controls follow HSET_DIALUP, and HSET_DIALNOTIFY needs
// HSET_DIALUSETHIS as well. With HSET_DIALUP on and HSET_DIALUSETHIS off, the entry list is
// enabled but the notify box is not.
void HostSettingsDialog::updateDialupPage() {
    RCDialogView& dialup = *page("hset_dialup_dlg");
    const bool active = dialup.isChecked("HSET_DIALUP") && !noRasControl_;
    dialup.setEnabled("HSET_DIALUP", !noRasControl_);
    dialup.setEnabled("HSET_DIALENTRY", active);
    dialup.setEnabled("HSET_DIALUSETHIS", active);
    dialup.setEnabled("HSET_DIALNOTIFY", active && dialup.isChecked("HSET_DIALUSETHIS"));
    if (phonebookButton_) phonebookButton_->setEnabled(!noRasControl_);
    // The button and the note are null until addDialupExtras has run, so the page can be updated
    // before that.
    if (!dialupNote_) return;
    const auto* entries = dialup.control<QComboBox>("HSET_DIALENTRY");
    std::string note;
    // The option is tested first: while it is on, advice to create an entry would not help.
    if (noRasControl_)
        note =
            L("環境設定の「RAS の制御を行わない」が有効です。", "\"Do not control RAS\" is on in Options.");
    else if (entries && entries->count() == 0)
        note =
            L("電話帳エントリ (モデム・PPPoE の接続) がありません。「電話帳の編集...」で作れます。",
              "There are no phonebook entries (modem or PPPoE connections). Create one with Edit Phonebook.");
    else
        note = L("電話帳エントリは、デスクトップのネットワーク設定にあるモデム・PPPoE の接続です。",
                 "Phonebook entries are the modem and PPPoE connections in the desktop's network settings.");
    dialupNote_->setText(qtext(note));
}

// The main check box is never disabled here, so the user can turn the VPN back on. The note
// depends on the number of entries, so the list has to be filled before this call.
void HostSettingsDialog::updateVPNPage() {
    RCDialogView& vpn = *page("hset_vpn_dlg");
    const bool on = vpn.isChecked("HSET_VPN");
    vpn.setEnabled("HSET_VPNENTRY", on);
    vpn.setEnabled("HSET_VPNUSETHIS", on);
    vpn.setEnabled("HSET_VPNDISCONNECT", on);
    vpn.setEnabled("HSET_VPNNOTIFY", on && vpn.isChecked("HSET_VPNUSETHIS"));
    const auto* entries = vpn.control<QComboBox>("HSET_VPNENTRY");
    vpn.setText("HSET_VPNNOTE", entries && entries->count() == 0
                                    ? L("VPN がありません。「VPN の管理...」で作れます。",
                                        "There are no VPNs. Create one with Manage VPNs.")
                                    : L("デスクトップのネットワーク設定にある VPN を使います。",
                                        "Uses a VPN in the desktop's network settings."));
}

// The fields need both a protocol that can use the tunnel and the check box. Nothing here clears
// the check mark, so going from FTP to SFTP and back brings the fields back as they were.
void HostSettingsDialog::updateTunnelPage() {
    RCDialogView& tunnel = *page("hset_tunnel_dlg");
    const bool usable = ftpLike();
    const bool fieldsOn = usable && tunnel.isChecked("HSET_TUNNEL");
    tunnel.setEnabled("HSET_TUNNEL", usable);
    for (const char* id : {"HSET_TUNNEL_HOST", "HSET_TUNNEL_PORT", "HSET_TUNNEL_USER", "HSET_TUNNEL_KEY",
                           "HSET_TUNNEL_KEY_BR"})
        tunnel.setEnabled(id, fieldsOn);
    tunnel.setText(
        "HSET_TUNNEL_NOTE",
        usable
            ? L("踏み台に SSH でログインし、その中を通して FTP / FTPS "
                "でつなぎます。「基本」のホスト名には、踏み台から"
                "見た名前 (例: 192.168.0.10) を入れます。ファイルの転送も同じトンネルを通すので、PASV "
                "でつなぎます。",
                "Logs in to the jump host with SSH and connects with FTP / FTPS through it. Enter the host "
                "name "
                "as seen from the jump host (e.g. 192.168.0.10) on the General tab. Transfers go through the "
                "same tunnel, so PASV is used.")
            : L("SFTP・SCP はもともと SSH でつなぐので、トンネルは使いません。",
                "SFTP and SCP already use SSH, so the tunnel is not used."));
}

// Automatic enables both the TLS choices and the SSH key, since it may end up using either. FTP
// enables only the TLS choices, SFTP and SCP only the key.
void HostSettingsDialog::updateCryptPage() {
    RCDialogView& crypt = *page("hset_crypt_dlg");
    const bool tls = ftpLike();
    for (const char* id : {"HSET_NO_ENCRYPTION", "HSET_FTPES", "HSET_FTPIS"})
        crypt.setEnabled(id, tls);
    const bool keyUsed = currentProtocol() != HostSetting::protocolFTP;
    if (sshKeyField_) sshKeyField_->setEnabled(keyUsed);
    if (sshKeyButton_) sshKeyButton_->setEnabled(keyUsed);
    // The tunnel depends on the same protocol, so code that changes the protocol needs to call
    // only this method.
    updateTunnelPage();
}

// ---- actions

void HostSettingsDialog::sshProtocolChanged(QRadioButton* sender) {
    // With exclusion off, clicking the button that is already checked unchecks it; setting all of
    // them from the sender checks it again.
    for (QRadioButton* radio : sshRadios_)
        radio->setChecked(radio == sender);
    const auto found = std::find(sshRadios_.begin(), sshRadios_.end(), sender);
    // The popup does not exist until addMainPageExtras has run.
    if (found != sshRadios_.end() && protocolPopup_)
        protocolPopup_->setCurrentIndex(static_cast<int>(found - sshRadios_.begin()));
    updateCryptPage();
}

// The other direction of sshProtocolChanged. setChecked does not emit clicked, so the buttons do
// not answer back.
void HostSettingsDialog::protocolPopupChanged() {
    for (std::size_t k = 0; k < sshRadios_.size(); ++k)
        sshRadios_[k]->setChecked(static_cast<int>(k) == protocolPopup_->currentIndex());
    updateCryptPage();
}

void HostSettingsDialog::browseLocalFolder() {
    const auto folder = env_.seams.files->chooseFolder({.title = RCResource::shared().string("IDS_MSGJPN185"),
                                                        .directory = {},
                                                        .suggestedName = {},
                                                        .filter = {},
                                                        .parent = sheet_->window()});
    if (folder) page("hset_main_dlg")->setText("HSET_LOCAL", folder->string());
}

// Ticking the box replaces the user name but fills in the password only if it is empty, so one
// already typed is kept. Unticking it restores nothing.
void HostSettingsDialog::fillAnonymous() {
    RCDialogView& main = *page("hset_main_dlg");
    if (!main.isChecked("HSET_ANONYMOUS")) return;
    main.setText("HSET_USER", "anonymous");
    if (main.text("HSET_PASS").empty()) main.setText("HSET_PASS", Options::placeholderMailAddress);
}

void HostSettingsDialog::editPhonebook() {
    auto* entries = page("hset_dialup_dlg")->control<QComboBox>("HSET_DIALENTRY");
    // Read before the manager opens, because refilling the list clears it. If the chosen entry was
    // deleted or renamed in the manager, fillNetworkPopup adds the old name again and keeps it
    // selected. No current row gives an empty name.
    const std::string chosen =
        entries && entries->currentIndex() >= 0 ? entries->currentText().toStdString() : "";
    env_.network.showManager(NetworkServiceSource::Category::dialup, sheet_->window(), env_.seams);
    fillNetworkPopup(entries, NetworkServiceSource::Category::dialup, chosen);
    updateDialupPage();
}

void HostSettingsDialog::manageVPNs() {
    auto* entries = page("hset_vpn_dlg")->control<QComboBox>("HSET_VPNENTRY");
    const std::string chosen =
        entries && entries->currentIndex() >= 0 ? entries->currentText().toStdString() : "";
    env_.network.showManager(NetworkServiceSource::Category::vpn, sheet_->window(), env_.seams);
    fillNetworkPopup(entries, NetworkServiceSource::Category::vpn, chosen);
    // Comes after the refill because creating the first VPN or removing the last one changes the
    // entry count, and with it the note.
    updateVPNPage();
}

void HostSettingsDialog::chooseSSHKey() {
    if (const auto path = chooseSSHKeyFile()) sshKeyField_->setText(qtext(*path));
}

void HostSettingsDialog::chooseTunnelKey() {
    if (const auto path = chooseSSHKeyFile()) page("hset_tunnel_dlg")->setText("HSET_TUNNEL_KEY", *path);
}

// A file inside the home folder is returned with a tilde, so the setting does not spell out the
// folder; cancelling gives none.
std::optional<std::string> HostSettingsDialog::chooseSSHKeyFile() {
    const std::string home = AppPaths::home().string();
    const auto file = env_.seams.files->openFile({.title = {},
                                                  .directory = AppPaths::home() / ".ssh",
                                                  .suggestedName = {},
                                                  .filter = {},
                                                  .parent = sheet_->window()});
    if (!file) return std::nullopt;
    std::string path = file->string();
    // With home /home/u, the file /home/u/.ssh/id becomes ~/.ssh/id: the first 7 characters go and
    // the slash stays. Testing with the slash added keeps /home/u2/key from matching.
    if (path.starts_with(home + "/")) path = "~" + path.substr(home.size());
    return path;
}

} // namespace qarvo
