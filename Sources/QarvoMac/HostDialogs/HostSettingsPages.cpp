// The host settings window's pages: what each control shows of the host, and what it writes back.
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResource.h"
#include "HostDialogs/FieldText.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/PageStepper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>

namespace qarvo {

namespace {

using CodeRadio = std::pair<const char*, KanjiCode>;

// Read in both directions: loadCodes checks the radio whose code equals the stored one, and
// collectCodes turns the checked radio back into its code. A code needs a row here to be shown or
// chosen.
const std::vector<CodeRadio> hostCodeRadios = {
    {"HSET_NO_CNV", KanjiCode::noConversion}, {"HSET_SJIS_CNV", KanjiCode::sjis},
    {"HSET_JIS_CNV", KanjiCode::jis},         {"HSET_EUC_CNV", KanjiCode::euc},
    {"HSET_UTF8N_CNV", KanjiCode::utf8n},     {"HSET_UTF8BOM_CNV", KanjiCode::utf8bom}};

// Works like hostCodeRadios but for file names, with its own set of codes. The radio
// HSET_FN_AUTO_CNV is the one stored as noConversion.
const std::vector<CodeRadio> nameCodeRadios = {
    {"HSET_FN_AUTO_CNV", KanjiCode::noConversion}, {"HSET_FN_SJIS_CNV", KanjiCode::sjis},
    {"HSET_FN_JIS_CNV", KanjiCode::jis},           {"HSET_FN_EUC_CNV", KanjiCode::euc},
    {"HSET_FN_SMH_CNV", KanjiCode::smbHex},        {"HSET_FN_SMC_CNV", KanjiCode::smbCap},
    {"HSET_FN_UTF8N_CNV", KanjiCode::utf8n},       {"HSET_FN_UTF8HFSX_CNV", KanjiCode::utf8hfsx}};

// Sets each radio explicitly, the unchecked ones too, so the result doesn't depend on the earlier
// state of the page. A code that is not in the table leaves the whole group unchecked.
void loadCodes(RCDialogView& page, const std::vector<CodeRadio>& radios, KanjiCode code) {
    for (const auto& [id, radioCode] : radios)
        page.setCheck(id, radioCode == code);
}

// Writes to code only when a radio is checked. A stored code without a radio, which loadCodes
// shows as an empty group, therefore survives OK unless the user picks another.
void collectCodes(const RCDialogView& page, const std::vector<CodeRadio>& radios, KanjiCode& code) {
    for (const auto& [id, radioCode] : radios)
        if (page.isChecked(id)) code = radioCode;
}

// Looks up the texts in the order given. The pop-ups filled from this store the item's position as
// their number, so the ids must stay in the order of those numbers; moving one would change the
// meaning of saved hosts.
std::vector<std::string> stringItems(const std::vector<std::string>& ids) {
    std::vector<std::string> items;
    for (const std::string& id : ids)
        items.push_back(RCResource::shared().string(id));
    return items;
}

// Makes 25 items, from GMT-12 to GMT+12, so an item's index is its offset plus 12. The format
// writes a sign and two digits: -5 gives "GMT-05:00" at index 7. Offset 0 is plain "GMT" at index
// 12, and offset 9 takes its text from the resources at index 21.
std::vector<std::string> timeZoneItems() {
    std::vector<std::string> items;
    for (int offset = -12; offset <= 12; ++offset) {
        char text[16];
        std::snprintf(text, sizeof text, "GMT%+03d:00", offset);
        items.push_back(offset == 0   ? "GMT"
                        : offset == 9 ? RCResource::shared().string("IDS_MSGJPN133")
                                      : std::string(text));
    }
    return items;
}

// Adds the items and selects the stored number's item; a number without an item selects nothing,
// so that collecting keeps it.
void loadPopup(const RCDialogView& page, const std::string& id, const std::vector<std::string>& items,
               std::int64_t index) {
    auto* popup = page.control<QComboBox>(id);
    if (!popup) return;
    for (const std::string& item : items)
        popup->addItem(QString::fromStdString(item));
    // Has to follow the loop, as it compares with the number of items. The explicit -1 matters
    // too: Qt selects the first item when an empty pop-up gets its items, so without it an unknown
    // number would show as item 0 and be saved as 0.
    popup->setCurrentIndex(index >= 0 && index < popup->count() ? static_cast<int>(index) : -1);
}

// The selected index; `missing` without the pop-up, the stored value when nothing is selected.
std::int64_t collectPopup(const RCDialogView& page, const std::string& id, std::int64_t stored,
                          std::int64_t missing) {
    const auto* popup = page.control<QComboBox>(id);
    if (!popup) return missing;
    // An index of -1 means that loadPopup found no item for the stored number and the user chose
    // none, so the stored number goes back unchanged.
    return popup->currentIndex() < 0 ? stored : popup->currentIndex();
}

// The check boxes that stand for one flag each.
struct CheckBox {
    // The template name under which page() finds the page that holds the box.
    const char* page;
    const char* id;
    // A pointer to the member, so that one row serves both for reading the flag in loadPages and
    // for writing it in collect.
    bool HostSetting::*field;
};

// A new flag with a plain check box needs only a row here to be both loaded and collected. The
// page names must be ones that page() can find, since both loops use its result directly.
const std::vector<CheckBox> checkBoxes = {
    {"hset_main_dlg", "HSET_ANONYMOUS", &HostSetting::anonymous},
    {"hset_main_dlg", "HSET_LASTDIR", &HostSetting::lastDir},
    {"hset_adv_dlg", "HSET_FIREWALL", &HostSetting::fireWall},
    {"hset_adv_dlg", "HSET_PASV", &HostSetting::pasv},
    {"hset_adv_dlg", "HSET_SYNCMOVE", &HostSetting::syncMove},
    {"hset_code_dlg", "HSET_HANCNV", &HostSetting::kanaCnv},
    {"hset_code_dlg", "HSET_FN_HANCNV", &HostSetting::nameKanaCnv},
    {"hset_dialup_dlg", "HSET_DIALUP", &HostSetting::dialup},
    {"hset_dialup_dlg", "HSET_DIALUSETHIS", &HostSetting::dialupAlways},
    {"hset_dialup_dlg", "HSET_DIALNOTIFY", &HostSetting::dialupNotify},
    {"hset_vpn_dlg", "HSET_VPN", &HostSetting::vpn},
    {"hset_vpn_dlg", "HSET_VPNUSETHIS", &HostSetting::vpnAlways},
    {"hset_vpn_dlg", "HSET_VPNNOTIFY", &HostSetting::vpnNotify},
    {"hset_vpn_dlg", "HSET_VPNDISCONNECT", &HostSetting::vpnDisconnect},
    {"hset_tunnel_dlg", "HSET_TUNNEL", &HostSetting::tunnel},
    {"hset_adv2_dlg", "HSET_LISTCMD", &HostSetting::listCmdOnly},
    {"hset_adv2_dlg", "HSET_MLSDCMD", &HostSetting::useMLSD},
    {"hset_adv2_dlg", "HSET_NLST_R", &HostSetting::useNLST_R},
    {"hset_adv2_dlg", "HSET_FULLPATH", &HostSetting::noFullPath},
    {"hset_crypt_dlg", "HSET_NO_ENCRYPTION", &HostSetting::useNoEncryption},
    {"hset_crypt_dlg", "HSET_FTPES", &HostSetting::useFTPES},
    {"hset_crypt_dlg", "HSET_FTPIS", &HostSetting::useFTPIS},
    {"hset_adv3_dlg", "HSET_REUSE_SOCKET", &HostSetting::reuseCmdSkt},
    {"hset_adv3_dlg", "HSET_NO_PASV_ADRS", &HostSetting::noPasvAdrs},
    {"hset_adv3_dlg", "HSET_ERROR_RECONNECT", &HostSetting::transferErrorReconnect},
};

} // namespace

// The check boxes are set before the page loaders run. The loaders connect handlers to the changed
// signal, such as fillAnonymous for HSET_ANONYMOUS, so setting the boxes later could run those
// handlers as if the user had clicked. It also means that the update calls inside the loaders find
// the boxes in their stored state.
void HostSettingsDialog::loadPages() {
    for (const CheckBox& box : checkBoxes)
        page(box.page)->setCheck(box.id, host_.*box.field);
    loadMainPage();
    loadAdvancedPage();
    loadCodePage();
    loadDialupPage();
    loadVPNPage();
    loadTunnelPage();
    loadListingPage();
    loadCryptPage();
    loadTransferPage();
}

void HostSettingsDialog::loadMainPage() {
    RCDialogView& main = *page("hset_main_dlg");
    main.setText("HSET_HOST", host_.hostName);
    main.setText("HSET_ADRS", host_.hostAdrs);
    main.setText("HSET_USER", host_.userName);
    main.setText("HSET_PASS", password_);
    main.setText("HSET_LOCAL", host_.localInitDir);
    main.setText("HSET_REMOTE", host_.remoteInitDir);
    main.setEnabled("HSET_REMOTE_CUR", false);
    // The page is the context object of the connection, so Qt drops the handler when the page is
    // destroyed. The other pages connect in the same way.
    QObject::connect(&main, &RCDialogView::buttonPressed, &main, [this](const std::string& id) {
        if (id == "HSET_LOCAL_BR") browseLocalFolder();
    });
    QObject::connect(&main, &RCDialogView::changed, &main, [this](const std::string& id) {
        if (id == "HSET_ANONYMOUS") fillAnonymous();
    });
    // The default settings stand for no particular host, so the fields that identify one are
    // locked. They are only disabled: collectMainPage still reads them back.
    if (isDefault_)
        for (const char* id : {"HSET_HOST", "HSET_ADRS", "HSET_USER", "HSET_PASS", "HSET_ANONYMOUS"})
            main.setEnabled(id, false);
}

void HostSettingsDialog::loadAdvancedPage() {
    RCDialogView& advanced = *page("hset_adv_dlg");
    advanced.setText("HSET_PORT", std::to_string(host_.port));
    advanced.setText("HSET_ACCOUNT", host_.account);
    // The stored offset becomes an index by adding 12, so 9 selects item 21 and -12 selects item
    // 0. collectAdvancedPage subtracts the 12 again.
    loadPopup(advanced, "HSET_TIMEZONE", timeZoneItems(), host_.timeZone + 12);
    // The security number is itself the item index, 0 to 4 for these five texts.
    loadPopup(
        advanced, "HSET_SECURITY",
        stringItems({"IDS_MSGJPN134", "IDS_MSGJPN135", "IDS_MSGJPN136", "IDS_MSGJPN137", "IDS_MSGJPN138"}),
        host_.security);
    advanced.setText("HSET_INITCMD", host_.initCmd);
    QObject::connect(&advanced, &RCDialogView::buttonPressed, &advanced, [&advanced](const std::string& id) {
        // Changes the field alone; host_.port follows when the page is collected.
        if (id == "HSET_PORT_NOR") advanced.setText("HSET_PORT", "21");
    });
}

void HostSettingsDialog::loadCodePage() {
    RCDialogView& code = *page("hset_code_dlg");
    loadCodes(code, hostCodeRadios, host_.kanjiCode);
    loadCodes(code, nameCodeRadios, host_.nameKanjiCode);
}

void HostSettingsDialog::loadDialupPage() {
    RCDialogView& dialup = *page("hset_dialup_dlg");
    addDialupExtras();
    // Shows the stored name even if that service no longer exists, because fillNetworkPopup adds a
    // missing name to the list. Opening the window and pressing OK thus doesn't lose it.
    fillNetworkPopup(dialup.control<QComboBox>("HSET_DIALENTRY"), NetworkServiceSource::Category::dialup,
                     host_.dialEntry);
    // Taken from the options before the first updateDialupPage, so that call already finds the
    // current value.
    noRasControl_ = env_.optionStore.options.noRasControl;
    updateDialupPage();
    // Connected after the page is filled and updated once; from then on a change of any control on
    // the page runs the update again.
    QObject::connect(&dialup, &RCDialogView::changed, &dialup,
                     [this](const std::string&) { updateDialupPage(); });
}

void HostSettingsDialog::loadVPNPage() {
    RCDialogView& vpn = *page("hset_vpn_dlg");
    fillNetworkPopup(vpn.control<QComboBox>("HSET_VPNENTRY"), NetworkServiceSource::Category::vpn,
                     host_.vpnEntry);
    // Using a palette role instead of a fixed colour keeps the note dimmed in both light and dark
    // appearance.
    if (QWidget* note = vpn.control("HSET_VPNNOTE")) note->setForegroundRole(QPalette::PlaceholderText);
    updateVPNPage();
    QObject::connect(&vpn, &RCDialogView::changed, &vpn, [this](const std::string&) { updateVPNPage(); });
    QObject::connect(&vpn, &RCDialogView::buttonPressed, &vpn, [this](const std::string& id) {
        if (id == "HSET_VPNMANAGE") manageVPNs();
    });
}

void HostSettingsDialog::loadTunnelPage() {
    RCDialogView& tunnel = *page("hset_tunnel_dlg");
    tunnel.setText("HSET_TUNNEL_HOST", host_.tunnelHost);
    tunnel.setText("HSET_TUNNEL_PORT", std::to_string(host_.tunnelPort));
    tunnel.setText("HSET_TUNNEL_USER", host_.tunnelUser);
    tunnel.setText("HSET_TUNNEL_KEY", host_.tunnelKeyFile);
    if (QWidget* note = tunnel.control("HSET_TUNNEL_NOTE"))
        note->setForegroundRole(QPalette::PlaceholderText);
    // The placeholders here and below are hints that Qt draws while a field is empty. They are not
    // part of its text, so an untouched field is not collected as the example shown.
    if (auto* field = tunnel.control<QLineEdit>("HSET_TUNNEL_HOST"))
        field->setPlaceholderText("jump.example.com");
    if (auto* field = tunnel.control<QLineEdit>("HSET_TUNNEL_KEY"))
        field->setPlaceholderText("~/.ssh/id_ed25519");
    QObject::connect(&tunnel, &RCDialogView::changed, &tunnel,
                     [this](const std::string&) { updateTunnelPage(); });
    QObject::connect(&tunnel, &RCDialogView::buttonPressed, &tunnel, [this](const std::string& id) {
        if (id == "HSET_TUNNEL_KEY_BR") chooseTunnelKey();
    });
}

void HostSettingsDialog::loadListingPage() {
    RCDialogView& listing = *page("hset_adv2_dlg");
    listing.setText("HSET_CHMOD_CMD", host_.chmodCmd);
    listing.setText("HSET_LS_FNAME", host_.lsName);
    // The raw value of the host type is used as the item index, so these nine texts must stay in
    // the order of the raw values 0 to 8. collectListingPage turns the index back with
    // HostTypes::fromRaw.
    loadPopup(
        listing, "HSET_HOSTTYPE",
        stringItems({"IDS_MSGJPN139", "IDS_MSGJPN140", "IDS_MSGJPN141", "IDS_MSGJPN142", "IDS_MSGJPN143",
                     "IDS_MSGJPN144", "IDS_MSGJPN289", "IDS_MSGJPN295", "IDS_MSGJPN2000"}),
        HostTypes::rawValue(host_.hostType));
    // Each button puts a default text back into its own field and leaves the record alone, so
    // Cancel still discards it.
    QObject::connect(&listing, &RCDialogView::buttonPressed, &listing, [&listing](const std::string& id) {
        if (id == "HSET_CHMOD_NOR") listing.setText("HSET_CHMOD_CMD", HostSetting::defaultChmod);
        if (id == "HSET_LS_FNAME_NOR") listing.setText("HSET_LS_FNAME", HostSetting::defaultLsOption);
    });
}

// The three flags of this page come from the check box table, which leaves only the controls that
// the templates lack. They are built here, while the pages load, and collectCryptPage reads them
// back.
void HostSettingsDialog::loadCryptPage() {
    addProtocolBox();
    addMainPageExtras();
}

void HostSettingsDialog::loadTransferPage() {
    RCDialogView& transfer = *page("hset_adv3_dlg");
    transfer.setText("HSET_THREAD_COUNT", std::to_string(host_.maxThreadCount));
    transfer.setText("HSET_NOOP_INTERVAL", std::to_string(host_.noopInterval));
    loadPopup(transfer, "HSET_ERROR_MODE",
              stringItems({"IDS_MSGJPN335", "IDS_MSGJPN336", "IDS_MSGJPN337", "IDS_MSGJPN338"}),
              host_.transferErrorMode);
    // The ranges 1 to 4 and 0 to 300 are repeated as limits in collectTransferPage, because a
    // number can also be typed. Change both places together, or a value reached with the stepper
    // would be altered on OK.
    PageStepper::attach(transfer, "HSET_THREAD_COUNT_SPN", "HSET_THREAD_COUNT", 1, 4);
    PageStepper::attach(transfer, "HSET_NOOP_INTERVAL_SPN", "HSET_NOOP_INTERVAL", 0, 300);
}

// ---- collecting

void HostSettingsDialog::collect() {
    // Overwrites host_ and password_ in place and keeps no earlier values. Where a control can't
    // show the stored value, keeping it is up to the helpers: collectCodes, collectPopup and
    // collectEntry leave it alone when nothing is selected.
    for (const CheckBox& box : checkBoxes)
        host_.*box.field = page(box.page)->isChecked(box.id);
    collectMainPage();
    collectAdvancedPage();
    collectCodePage();
    collectNetworkPages();
    collectTunnelPage();
    collectListingPage();
    collectCryptPage();
    collectTransferPage();
}

void HostSettingsDialog::collectMainPage() {
    const RCDialogView& main = *page("hset_main_dlg");
    host_.hostName = main.text("HSET_HOST");
    // Only the address is trimmed on this page. The user name, password and folders are taken
    // exactly as typed, since spaces can be a real part of them.
    host_.hostAdrs = FieldText::trimmed(main.text("HSET_ADRS"));
    host_.userName = main.text("HSET_USER");
    password_ = main.text("HSET_PASS");
    host_.localInitDir = main.text("HSET_LOCAL");
    host_.remoteInitDir = main.text("HSET_REMOTE");
}

void HostSettingsDialog::collectAdvancedPage() {
    const RCDialogView& advanced = *page("hset_adv_dlg");
    // Text that doesn't give a number falls back to 21, the same port that the HSET_PORT_NOR
    // button enters.
    host_.port = FieldText::decimal(advanced.text("HSET_PORT")).value_or(21);
    host_.account = advanced.text("HSET_ACCOUNT");
    // Works in indexes and converts at the end. Selecting item 21 gives 21 - 12 = 9, and a missing
    // pop-up also gives 9. The stored offset is passed with 12 added so that it comes back
    // unchanged: an offset of 15 has no item, goes in as 27 and returns as 15.
    host_.timeZone = collectPopup(advanced, "HSET_TIMEZONE", host_.timeZone + 12, 9 + 12) - 12;
    // The stored number survives when nothing is selected; 1 is used only if the page has no such
    // pop-up.
    host_.security = collectPopup(advanced, "HSET_SECURITY", host_.security, 1);
    host_.initCmd = advanced.text("HSET_INITCMD");
}

void HostSettingsDialog::collectCodePage() {
    const RCDialogView& code = *page("hset_code_dlg");
    collectCodes(code, hostCodeRadios, host_.kanjiCode);
    collectCodes(code, nameCodeRadios, host_.nameKanjiCode);
}

namespace {

// Stores the service's name, not its index, because the list is sorted and its positions shift as
// services come and go. With no pop-up or no selection the stored name stays.
void collectEntry(const RCDialogView& page, const std::string& id, std::string& entry) {
    const auto* popup = page.control<QComboBox>(id);
    if (popup && popup->currentIndex() >= 0) entry = popup->currentText().toStdString();
}

} // namespace

void HostSettingsDialog::collectNetworkPages() {
    const RCDialogView& dialup = *page("hset_dialup_dlg");
    collectEntry(dialup, "HSET_DIALENTRY", host_.dialEntry);
    const RCDialogView& vpn = *page("hset_vpn_dlg");
    collectEntry(vpn, "HSET_VPNENTRY", host_.vpnEntry);
}

void HostSettingsDialog::collectTunnelPage() {
    const RCDialogView& tunnel = *page("hset_tunnel_dlg");
    host_.tunnelHost = FieldText::trimmed(tunnel.text("HSET_TUNNEL_HOST"));
    // The port is trimmed before it is parsed. 22 is the fallback, and the limits 1 and 65535 are
    // the usable TCP ports.
    host_.tunnelPort =
        FieldText::clampedDecimal(FieldText::trimmed(tunnel.text("HSET_TUNNEL_PORT")), 22, 1, 65535);
    host_.tunnelUser = FieldText::trimmed(tunnel.text("HSET_TUNNEL_USER"));
    host_.tunnelKeyFile = FieldText::trimmed(tunnel.text("HSET_TUNNEL_KEY"));
}

void HostSettingsDialog::collectListingPage() {
    const RCDialogView& listing = *page("hset_adv2_dlg");
    host_.chmodCmd = listing.text("HSET_CHMOD_CMD");
    host_.lsName = listing.text("HSET_LS_FNAME");
    const auto* popup = listing.control<QComboBox>("HSET_HOSTTYPE");
    // Unlike collectPopup, this doesn't keep the stored type when nothing is selected: the index
    // is then -1, as it is without the pop-up, and a number that fromRaw has no type for becomes
    // auto_.
    host_.hostType = HostTypes::fromRaw(popup ? popup->currentIndex() : -1).value_or(HostType::auto_);
}

void HostSettingsDialog::collectCryptPage() {
    host_.sshProtocol = currentProtocol();
    // Without a key field the stored path is cleared, not kept.
    host_.sshKeyFile = sshKeyField_ ? FieldText::trimmed(sshKeyField_->text().toStdString()) : "";
}

void HostSettingsDialog::collectTransferPage() {
    const RCDialogView& transfer = *page("hset_adv3_dlg");
    // The argument after the text is the fallback, here one thread, followed by the limits. The
    // interval below falls back to 60 and may be 0.
    host_.maxThreadCount = FieldText::clampedDecimal(transfer.text("HSET_THREAD_COUNT"), 1, 1, 4);
    host_.noopInterval = FieldText::clampedDecimal(transfer.text("HSET_NOOP_INTERVAL"), 60, 0, 300);
    host_.transferErrorMode = collectPopup(transfer, "HSET_ERROR_MODE", host_.transferErrorMode, 0);
}

} // namespace qarvo
