/*
 * Fills the option pages from a private Options copy and reads them back into it on request. Plain
 * check boxes and text fields go through two tables that both directions walk, while radios,
 * pop-ups, lists and numbers have a build and a read method per group of pages. The constructor
 * creates the sheet first and then fills it, because each build step looks up its controls there.
 * Change handlers only enable or disable controls, and button handlers edit the controls, the
 * lists or the remembered font. The Options copy itself changes only in readPages, so edits are
 * lost if that is not called.
 */
#include "HostDialogs/OptionsDialog.h"

#include "Dialogs/DialogLabel.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "HostDialogs/FieldText.h"
#include "HostDialogs/FontChooser.h"
#include "HostDialogs/PageStepper.h"
#include "HostDialogs/PermissionBoxes.h"
#include "HostDialogs/PortableLocation.h"
#include "HostDialogs/SoundSettings.h"
#include "Settings/AppLanguage.h"
#include "Shell/WebLinks.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

namespace qarvo {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

std::string string(const std::string& id) {
    return RCResource::shared().string(id);
}

std::vector<std::vector<std::string>> oneColumn(const std::vector<std::string>& values) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& value : values)
        rows.push_back({value});
    return rows;
}

// Reverses oneColumn. A row without cells yields an empty string, so the result has as many
// entries as the list has rows.
std::vector<std::string> firstCells(const StringList* list) {
    std::vector<std::string> values;
    for (const StringList::Row& row : list->rows())
        values.push_back(row.empty() ? "" : row.front());
    return values;
}

// A radio group of (id, value) pairs: filling turns on the value's radio or the fallback's.
using Radios = std::vector<std::pair<const char*, std::int64_t>>;

// A value without a radio shows the fallback, and reading the page back then gives the fallback's
// value, not the stored one.
void fillRadios(RCDialogView& page, const Radios& radios, std::int64_t value, const char* fallback) {
    const auto found =
        std::find_if(radios.begin(), radios.end(), [value](const auto& r) { return r.second == value; });
    page.setCheck(found == radios.end() ? fallback : found->first, true);
}

// Returns the value of the first checked radio in table order, or nothing when none is checked;
// each caller picks its own default for that case.
std::optional<std::int64_t> readRadios(const RCDialogView& page, const Radios& radios) {
    for (const auto& [id, value] : radios)
        if (page.isChecked(id)) return value;
    return std::nullopt;
}

void fillPopup(RCDialogView& page, const std::string& id, const std::vector<std::string>& stringIds,
               std::int64_t index) {
    auto* popup = page.control<QComboBox>(id);
    if (!popup) return;
    for (const std::string& stringId : stringIds)
        popup->addItem(qtext(string(stringId)));
    // The items must be added first, since the range test uses their count. With 9 entries, index
    // 8 selects the last one and index 9 selects nothing (-1), which readPopup later takes as a
    // sign to keep the stored value.
    popup->setCurrentIndex(index >= 0 && index < popup->count() ? static_cast<int>(index) : -1);
}

// The selected index; `missing` without the pop-up; the stored value while a stored number that
// has no entry still shows nothing.
std::int64_t readPopup(const RCDialogView& page, const std::string& id, std::int64_t stored,
                       std::int64_t missing) {
    const auto* popup = page.control<QComboBox>(id);
    if (!popup) return missing;
    return popup->currentIndex() < 0 ? stored : popup->currentIndex();
}

// The firewall type the pop-up stands for: 1 without it, 0 with nothing chosen.
int firewallType(const RCDialogView& page) {
    const auto* popup = page.control<QComboBox>("FIRE_TYPE");
    // Types count from 1 and pop-up indexes from 0, so index 4 is type 5 and the "nothing chosen"
    // index -1 becomes 0.
    return popup ? popup->currentIndex() + 1 : 1;
}

std::string firstCharacter(const std::string& text) {
    const QString all = qtext(text);
    if (all.isEmpty()) return "@";
    // QString counts UTF-16 units, so a character outside the basic plane takes two. Cutting after
    // one unit would leave half a surrogate pair.
    const int length = all.front().isHighSurrogate() && all.size() > 1 ? 2 : 1;
    return all.left(length).toStdString();
}

// The letters are held as their character codes, so readTransferPages can cast the value straight
// back to the one-letter option.
const Radios transModeRadios = {{"TRMODE_ASCII", 'A'}, {"TRMODE_BIN", 'I'}, {"TRMODE_AUTO", 'X'}};
const Radios fnameCnvRadios = {{"TRMODE2_NOCNV", 0}, {"TRMODE2_LOWER", 1}, {"TRMODE2_UPPER", 2}};
// The values have gaps: 3 and 4 have no radio. A stored 3 therefore shows the TRMODE4_SJIS_CNV
// fallback and is read back as 0.
const Radios localCodeRadios = {{"TRMODE4_SJIS_CNV", 0},
                                {"TRMODE4_JIS_CNV", 1},
                                {"TRMODE4_EUC_CNV", 2},
                                {"TRMODE4_UTF8N_CNV", 5},
                                {"TRMODE4_UTF8BOM_CNV", 6}};
const Radios recvRadios = {{"NOTIFY_D_DLG", 1}, {"NOTIFY_D_OVW", 0}};
const Radios sendRadios = {{"NOTIFY_U_DLG", 1}, {"NOTIFY_U_OVW", 0}};
const Radios openRadios = {{"NOTIFY_OPEN", 1}, {"NOTIFY_DOWNLOAD", 0}};
// The values are matched by number, not by position: the second radio stands for 2 and the third
// for 1.
const Radios moveRadios = {{"NOTIFY_M_NODLG", 0}, {"NOTIFY_M_DISABLE", 2}, {"NOTIFY_M_DLG", 1}};

// Check boxes that stand for one flag each, page by page.
using Flags = std::vector<std::pair<const char*, bool Options::*>>;

// Both buildPages and readPages walk this table, so one new row covers showing and storing a flag.
// The page name must be one from pageNames(), and the member pointer says which bool of Options
// the box edits.
const std::vector<std::pair<const char*, Flags>>& flagPages() {
    static const std::vector<std::pair<const char*, Flags>> pages = {
        {"opt_trmode1_dlg",
         {{"TRMODE_EOF", &Options::rmEOF},
          {"TRMODE_TIME", &Options::saveTimeStamp},
          {"TRMODE_SEMICOLON", &Options::vaxSemicolon},
          {"TRMODE_MAKEDIR", &Options::makeAllDir},
          {"TRMODE_LISTERROR", &Options::abortOnListError}}},
        {"opt_trmode3_dlg", {{"TRMODE3_FOLDER", &Options::folderAttr}}},
        {"opt_trmode4_dlg", {{"TRMODE4_MARK_INTERNET", &Options::markAsInternet}}},
        {"opt_mirror_dlg",
         {{"MIRROR_LOW", &Options::mirrorFnameCnv},
          {"MIRROR_UPDEL_NOTIFY", &Options::mirUpDelNotify},
          {"MIRROR_DOWNDEL_NOTIFY", &Options::mirDownDelNotify},
          {"MIRROR_NO_TRANSFER", &Options::mirrorNoTransferContents}}},
        {"opt_disp1_dlg",
         {{"DISP_HIDE", &Options::dispIgnoreHide},
          {"DISP_DRIVE", &Options::dispDrives},
          {"DISP_ICON", &Options::dispFileIcon},
          {"DISP_SECOND", &Options::dispTimeSeconds}}},
        {"opt_disp2_dlg",
         {{"DISP2_PERMIT_NUM", &Options::dispPermissionsNumber},
          {"DISP2_AUTO_REFRESH", &Options::autoRefreshFileList},
          {"DISP2_REMOVE_OLD_LOG", &Options::removeOldLog}}},
        {"opt_connect_dlg",
         {{"CONNECT_CONNECT", &Options::connectOnStart},
          {"CONNECT_OLDDLG", &Options::connectAndSet},
          {"CONNECT_RASCLOSE", &Options::rasClose},
          {"CONNECT_CLOSE_NOTIFY", &Options::rasCloseNotify},
          {"CONNECT_QUICK_ANONY", &Options::quickAnonymous},
          {"CONNECT_HIST_PASS", &Options::passToHist},
          {"CONNECT_SENDQUIT", &Options::sendQuit},
          {"CONNECT_NORAS", &Options::noRasControl},
          {"CONNECT_UPNP", &Options::upnpEnabled}}},
        {"opt_fire_dlg",
         {{"FIRE_USEIT", &Options::fwallDefault},
          {"FIRE_PASV", &Options::pasvDefault},
          {"FIRE_RESOLV", &Options::fwallResolve},
          {"FIRE_LOWER", &Options::fwallLower},
          {"FIRE_SHARED", &Options::fwallNoSaveUser}}},
        {"opt_misc_dlg",
         {{"MISC_WINPOS", &Options::saveWinPos},
          {"MISC_DEBUG", &Options::debugConsole},
          {"MISC_ENCRYPT_SETTINGS", &Options::encryptAllSettings}}},
    };
    return pages;
}

// Text fields that stand for one text option each.
const std::vector<std::tuple<const char*, const char*, std::string Options::*>>& textFields() {
    // Works like flagPages for strings: the text is copied unchanged in both directions. Fields
    // that need parsing or a default are handled in the build and read methods instead.
    static const std::vector<std::tuple<const char*, const char*, std::string Options::*>> fields = {
        {"opt_user_dlg", "USER_ADRS", &Options::userMailAdrs},
        {"opt_trmode2_dlg", "TRMODE2_LOCAL", &Options::defaultLocalPath},
        {"opt_fire_dlg", "FIRE_HOST", &Options::fwallHost},
        {"opt_fire_dlg", "FIRE_USER", &Options::fwallUser},
        {"opt_fire_dlg", "FIRE_PASS", &Options::fwallPass},
    };
    return fields;
}

// The order is the order of Options::viewerName, and chooseViewer indexes it with its number minus
// one.
constexpr const char* viewerFields[] = {"TOOL_EDITOR1", "TOOL_EDITOR2", "TOOL_EDITOR3"};

} // namespace

// These names are handed to the sheet, and they are also the keys that page() is called with, so a
// renamed page must be changed in the tables and methods below too.
const std::vector<std::string>& OptionsDialog::pageNames() {
    static const std::vector<std::string> names = {
        "opt_user_dlg",   "opt_trmode1_dlg", "opt_trmode2_dlg", "opt_trmode3_dlg", "opt_trmode4_dlg",
        "opt_mirror_dlg", "opt_notify_dlg",  "opt_disp1_dlg",   "opt_disp2_dlg",   "opt_connect_dlg",
        "opt_fire_dlg",   "opt_tool_dlg",    "opt_misc_dlg"};
    return names;
}

OptionsDialog::OptionsDialog(Options options, AppSeams seams)
    : o_(std::move(options)), seams_(std::move(seams)) {
    // The sheet has to exist before buildPages runs, because page() reads it.
    sheet_ = std::make_unique<PropertySheet>(qtext(string("IDS_OPTION")), pageNames(), 780,
                                             WebLinks::documentationURL());
    buildPages();
}

// Defined here because the header only forward-declares PropertySheet, and unique_ptr needs the
// complete type to delete it.
OptionsDialog::~OptionsDialog() = default;

// The sheet's answer is dereferenced without a test, so the name must be one of pageNames().
RCDialogView& OptionsDialog::page(const std::string& name) const {
    return *sheet_->page(name);
}

// Wraps the page's tree view in a list. The caller keeps the returned pointer in a member, since
// the button handlers and the read methods work on the list and not on the view. Empty titles are
// passed for the one-column lists.
StringList* OptionsDialog::makeList(const std::string& pageName, const std::string& id,
                                    const QStringList& titles,
                                    const std::vector<std::vector<std::string>>& rows) {
    auto* view = page(pageName).control<QTreeView>(id);
    auto* list = new StringList(view, titles);
    list->setRows(rows);
    return list;
}

// ---- filling

void OptionsDialog::buildPages() {
    // The flags go first: the update methods called by the later build steps read check boxes such
    // as TRMODE3_FOLDER and CONNECT_NORAS to decide what is enabled.
    for (const auto& [pageName, flags] : flagPages())
        for (const auto& [id, flag] : flags)
            page(pageName).setCheck(id, o_.*flag);
    for (const auto& [pageName, id, field] : textFields())
        page(pageName).setText(id, o_.*field);
    buildTransferPages();
    buildMirrorAndNotifyPages();
    buildDisplayPages();
    buildConnectPages();
    buildMiscPages();
}

void OptionsDialog::buildTransferPages() {
    RCDialogView& mode = page("opt_trmode1_dlg");
    // Only the exact texts "A" and "I" are taken over. An empty or longer text counts as 'X',
    // which also keeps the index [0] from being used on an empty string.
    const char transMode = o_.transMode == "A" || o_.transMode == "I" ? o_.transMode[0] : 'X';
    fillRadios(mode, transModeRadios, transMode, "TRMODE_AUTO");
    asciiList_ = makeList("opt_trmode1_dlg", "TRMODE_EXT_LIST", {}, oneColumn(o_.asciiExt));
    // Called once by hand after the radios are set, so that the first state is right without
    // waiting for a change signal.
    updateAsciiList();
    QObject::connect(&mode, &RCDialogView::changed, &mode, [this](const std::string&) { updateAsciiList(); });
    QObject::connect(&mode, &RCDialogView::buttonPressed, &mode, [this](const std::string& id) {
        if (id == "TRMODE_ADD") appendName(asciiList_);
        if (id == "TRMODE_DEL") asciiList_->deleteSelected();
    });

    RCDialogView& local = page("opt_trmode2_dlg");
    // The clamp maps an out-of-range number to the nearest choice: 7 becomes 2 (TRMODE2_UPPER) and
    // -1 becomes 0.
    fillRadios(local, fnameCnvRadios, std::clamp<std::int64_t>(o_.fnameCnv, 0, 2), "TRMODE2_NOCNV");
    local.setText("TRMODE2_TIMEOUT", std::to_string(o_.timeOut));
    // The field text has to be set before this call, because the stepper takes its starting value
    // from it. The limits match those used in readTransferPages.
    PageStepper::attach(local, "TRMODE2_TIMEOUT_SPN", "TRMODE2_TIMEOUT", 0, 300);
    QObject::connect(&local, &RCDialogView::buttonPressed, &local, [this, &local](const std::string& id) {
        if (id != "TRMODE2_LOCAL_BR") return;
        // Without a chosen folder the field keeps its text.
        if (const auto folder = chooseFolder()) local.setText("TRMODE2_LOCAL", *folder);
    });

    std::vector<std::vector<std::string>> pairs;
    // The option is a flat list of name, attribute, name, attribute. Testing k + 1 skips a last
    // name without a partner and is also right for an empty list, where size() - 1 would wrap
    // around. With 5 entries, the pairs start at 0 and 2 and the fifth is dropped.
    for (std::size_t k = 0; k + 1 < o_.defAttrList.size(); k += 2)
        pairs.push_back({o_.defAttrList[k], o_.defAttrList[k + 1]});
    attrList_ = makeList("opt_trmode3_dlg", "TRMODE3_LIST",
                         {qtext(string("IDS_MSGJPN200")), qtext(string("IDS_MSGJPN201"))}, pairs);
    RCDialogView& attributes = page("opt_trmode3_dlg");
    char digits[32];
    // The attribute is kept as a decimal number whose digits are the octal mode, so 755 means the
    // digits 7, 5, 5 and must not be printed as octal. The padding restores leading zeros: 64
    // shows as "064".
    std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(o_.folderAttrNum));
    attributes.setText("TRMODE3_FOLDER_ATTR", digits);
    updateFolderAttribute();
    QObject::connect(&attributes, &RCDialogView::changed, &attributes,
                     [this](const std::string&) { updateFolderAttribute(); });
    QObject::connect(&attributes, &RCDialogView::buttonPressed, &attributes, [this](const std::string& id) {
        if (id == "TRMODE3_ADD") addAttribute();
        if (id == "TRMODE3_DEL") attrList_->deleteSelected();
    });

    fillRadios(page("opt_trmode4_dlg"), localCodeRadios, o_.localKanjiCode, "TRMODE4_SJIS_CNV");
}

void OptionsDialog::buildMirrorAndNotifyPages() {
    noTrnList_ = makeList("opt_mirror_dlg", "MIRROR_NOTRN_LIST", {}, oneColumn(o_.mirrorNoTrn));
    noDelList_ = makeList("opt_mirror_dlg", "MIRROR_NODEL_LIST", {}, oneColumn(o_.mirrorNoDel));
    // One handler serves both lists on this page; the button id decides which list is changed.
    QObject::connect(&page("opt_mirror_dlg"), &RCDialogView::buttonPressed, &page("opt_mirror_dlg"),
                     [this](const std::string& id) {
                         if (id == "MIRROR_NOTRN_ADD") appendName(noTrnList_);
                         if (id == "MIRROR_NODEL_ADD") appendName(noDelList_);
                         if (id == "MIRROR_NOTRN_DEL") noTrnList_->deleteSelected();
                         if (id == "MIRROR_NODEL_DEL") noDelList_->deleteSelected();
                     });
    RCDialogView& notify = page("opt_notify_dlg");
    fillRadios(notify, recvRadios, o_.recvMode, "NOTIFY_D_OVW");
    fillRadios(notify, sendRadios, o_.sendMode, "NOTIFY_U_OVW");
    fillRadios(notify, openRadios, o_.dclickOpen, "NOTIFY_DOWNLOAD");
    // The clamp turns 5 into 2 and -3 into 0, so a radio always matches and the fallback is not
    // reached.
    fillRadios(notify, moveRadios, std::clamp<std::int64_t>(o_.moveMode, 0, 2), "NOTIFY_M_DLG");
}

void OptionsDialog::buildDisplayPages() {
    RCDialogView& display = page("opt_disp1_dlg");
    // A font is taken over only when its family is installed here. Otherwise listFont_ stays
    // empty, the field is blank, and readDisplayPages stores an empty name and size 0 unless a
    // font is chosen.
    if (!o_.listFontName.empty() && QFontDatabase::hasFamily(qtext(o_.listFontName))) {
        QFont font(qtext(o_.listFontName));
        // A size of 0 or less leaves the default size of QFont, as setPointSizeF needs a positive
        // value.
        if (o_.listFontSize > 0) font.setPointSizeF(o_.listFontSize);
        listFont_ = font;
    }
    display.setText("DISP_FONT", listFont_ ? FontChooser::describe(*listFont_) : "");
    QObject::connect(&display, &RCDialogView::buttonPressed, &display, [this](const std::string& id) {
        if (id == "DISP_FONT_BR") chooseFont();
    });
}

void OptionsDialog::buildConnectPages() {
    RCDialogView& connect = page("opt_connect_dlg");
    connect.setText("CONNECT_HIST", std::to_string(o_.fileHist));
    // Like the timeout, the text is set first and the limits 0 and 20 are repeated in
    // readConnectPages.
    PageStepper::attach(connect, "CONNECT_HIST_SPN", "CONNECT_HIST", 0, 20);
    updateDialup();
    QObject::connect(&connect, &RCDialogView::changed, &connect,
                     [this](const std::string&) { updateDialup(); });

    RCDialogView& fire = page("opt_fire_dlg");
    // The stored type is one more than the index: type 3 selects index 2. Type 0 is raised to
    // index 0, so it reads back as 1. Type 12 would be index 11, past the nine entries, so nothing
    // is selected and readPopup keeps it.
    fillPopup(fire, "FIRE_TYPE",
              {"IDS_MSGJPN204", "IDS_MSGJPN205", "IDS_MSGJPN206", "IDS_MSGJPN207", "IDS_MSGJPN208",
               "IDS_MSGJPN209", "IDS_MSGJPN210", "IDS_MSGJPN211", "IDS_MSGJPN294"},
              std::max<std::int64_t>(o_.fwallType - 1, 0));
    fire.setText("FIRE_PORT", std::to_string(o_.fwallPort));
    fire.setText("FIRE_DELIMIT", o_.fwallDelimiter);
    fillPopup(fire, "FIRE_SECURITY",
              {"IDS_MSGJPN212", "IDS_MSGJPN213", "IDS_MSGJPN214", "IDS_MSGJPN215", "IDS_MSGJPN216"},
              o_.fwallSecurity);
    // Needs the pop-up filled and selected, since the enabled fields depend on the chosen type.
    updateFirewall();
    QObject::connect(&fire, &RCDialogView::changed, &fire, [this](const std::string&) { updateFirewall(); });
}

void OptionsDialog::buildMiscPages() {
    RCDialogView& tools = page("opt_tool_dlg");
    // viewerName may hold fewer than three entries; the fields without one are left blank.
    for (std::size_t k = 0; k < 3; ++k)
        tools.setText(viewerFields[k], k < o_.viewerName.size() ? o_.viewerName[k] : "");
    QObject::connect(&tools, &RCDialogView::buttonPressed, &tools, [this](const std::string& id) {
        // The button ids are built from the number: "TOOL_EDITOR2_BR" calls chooseViewer(2), which
        // fills TOOL_EDITOR2.
        for (int number = 1; number <= 3; ++number)
            if (id == "TOOL_EDITOR" + std::to_string(number) + "_BR") chooseViewer(number);
    });
    RCDialogView& misc = page("opt_misc_dlg");
    // Not in flagPages because regType is a number, where 1 stands for the INI file.
    misc.setCheck("MISC_REGTYPE", o_.regType == 1);
    // The button is there only where something shows this desktop's sound settings.
    const std::optional<SoundSettings> sounds = SoundSettings::find();
    if (QWidget* button = misc.control("IDC_OPENSOUNDS")) button->setVisible(sounds.has_value());
    // The settings are captured by value, because the local variable is gone by the time the
    // button is pressed.
    QObject::connect(&misc, &RCDialogView::buttonPressed, &misc, [this, sounds](const std::string& id) {
        if (id == "IDC_OPENSOUNDS" && sounds) sounds->open(*seams_.opener);
    });
    addMiscNote();
}

void OptionsDialog::addMiscNote() {
    auto* note = new DialogLabel(&page("opt_misc_dlg"));
    note->setFont(RCDialogView::dialogFont(10.5));
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The path shown comes from PortableLocation::current(), while OptionsCommand writes to the
    // path it was constructed with. The two must agree for the note to be true.
    note->setText(qtext(
        L("INI にすると、アプリと同じフォルダの qarvo.ini に、パスワードも含めて本家と同じ書式で保存します "
          "(USB メモリで持ち歩けます)。\n保存先: ",
          "With INI, settings including passwords are saved in qarvo.ini next to the app, in the "
          "same format as Qarvo (portable on a USB drive).\nFile: ") +
        PortableLocation::current().string()));
    RCDialogView::place(note, QRectF(36.1, 93.6, 351.5, 85.8));
}

// ---- reading back

void OptionsDialog::readPages() {
    // Boxes are read whether or not they are enabled, so a greyed-out flag keeps its tick and is
    // stored with it.
    for (const auto& [pageName, flags] : flagPages())
        for (const auto& [id, flag] : flags)
            o_.*flag = page(pageName).isChecked(id);
    for (const auto& [pageName, id, field] : textFields())
        o_.*field = page(pageName).text(id);
    readTransferPages();
    readMirrorAndNotifyPages();
    readDisplayPages();
    readConnectPages();
    readMiscPages();
}

void OptionsDialog::readTransferPages() {
    // 'X' is used if no radio is on. The cast loses nothing, as the table holds only single
    // character codes.
    const char mode = static_cast<char>(readRadios(page("opt_trmode1_dlg"), transModeRadios).value_or('X'));
    o_.transMode = std::string(1, mode);
    o_.asciiExt = firstCells(asciiList_);
    o_.fnameCnv = readRadios(page("opt_trmode2_dlg"), fnameCnvRadios).value_or(0);
    o_.timeOut = FieldText::clampedDecimal(page("opt_trmode2_dlg").text("TRMODE2_TIMEOUT"), 90, 0, 300);
    // Cleared first, then each row's cells are appended in turn, which rebuilds the flat list: the
    // rows {"a", "644"} and {"b", "755"} become a, 644, b, 755.
    o_.defAttrList.clear();
    for (const StringList::Row& row : attrList_->rows())
        o_.defAttrList.insert(o_.defAttrList.end(), row.begin(), row.end());
    // Parsed as decimal on purpose, the counterpart of the "%03lld" in buildTransferPages: the
    // text 755 is stored as the number 755. Text that gives no number becomes 777.
    o_.folderAttrNum = FieldText::decimal(page("opt_trmode3_dlg").text("TRMODE3_FOLDER_ATTR")).value_or(777);
    // With no radio on, the stored code is kept instead of a fixed default.
    o_.localKanjiCode = readRadios(page("opt_trmode4_dlg"), localCodeRadios).value_or(o_.localKanjiCode);
}

void OptionsDialog::readMirrorAndNotifyPages() {
    o_.mirrorNoTrn = firstCells(noTrnList_);
    o_.mirrorNoDel = firstCells(noDelList_);
    const RCDialogView& notify = page("opt_notify_dlg");
    // Anything but the radio with value 1, including no radio at all, is stored as 0.
    o_.recvMode = readRadios(notify, recvRadios).value_or(0) == 1 ? 1 : 0;
    o_.sendMode = readRadios(notify, sendRadios).value_or(0) == 1 ? 1 : 0;
    o_.dclickOpen = notify.isChecked("NOTIFY_OPEN");
    // Defaults to 1, the value of NOTIFY_M_DLG, which is also the fallback when the page is
    // filled.
    o_.moveMode = readRadios(notify, moveRadios).value_or(1);
}

void OptionsDialog::readDisplayPages() {
    // Taken from listFont_ and not from the DISP_FONT text, which is only a description for the
    // user. Without a font, the empty name and size 0 are what buildDisplayPages reads as "none".
    o_.listFontName = listFont_ ? listFont_->family().toStdString() : "";
    o_.listFontSize = listFont_ ? listFont_->pointSizeF() : 0;
}

void OptionsDialog::readConnectPages() {
    o_.fileHist = FieldText::clampedDecimal(page("opt_connect_dlg").text("CONNECT_HIST"), 5, 0, 20);
    const RCDialogView& fire = page("opt_fire_dlg");
    // The stored type is lowered by one to match the index, and the sum puts it back: index 2
    // gives 3, nothing selected gives the old type, and a missing pop-up gives 1.
    o_.fwallType = readPopup(fire, "FIRE_TYPE", o_.fwallType - 1, 0) + 1;
    o_.fwallPort = FieldText::decimal(fire.text("FIRE_PORT")).value_or(21);
    // Only the first character counts: "#x" is stored as "#" and an empty field as "@".
    o_.fwallDelimiter = firstCharacter(fire.text("FIRE_DELIMIT"));
    o_.fwallSecurity = readPopup(fire, "FIRE_SECURITY", o_.fwallSecurity, 1);
}

void OptionsDialog::readMiscPages() {
    // After this the list has exactly three entries, blank ones included, so each viewer keeps its
    // position.
    o_.viewerName.clear();
    for (const char* id : viewerFields)
        o_.viewerName.push_back(page("opt_tool_dlg").text(id));
    o_.regType = page("opt_misc_dlg").isChecked("MISC_REGTYPE") ? 1 : 0;
}

// ---- page actions

void OptionsDialog::updateAsciiList() {
    RCDialogView& mode = page("opt_trmode1_dlg");
    // The list and its two buttons matter only in automatic mode. Disabling them leaves the rows
    // in place, and they are still stored on OK.
    const bool automatic = mode.isChecked("TRMODE_AUTO");
    for (const char* id : {"TRMODE_EXT_LIST", "TRMODE_ADD", "TRMODE_DEL"})
        mode.setEnabled(id, automatic);
}

// The digits can be edited only while the box that applies them is ticked; the text itself is kept
// and read either way.
void OptionsDialog::updateFolderAttribute() {
    RCDialogView& attributes = page("opt_trmode3_dlg");
    attributes.setEnabled("TRMODE3_FOLDER_ATTR", attributes.isChecked("TRMODE3_FOLDER"));
}

// The CONNECT_NORAS box has a reversed sense: ticking it greys out both boxes below. The notify
// box also needs CONNECT_RASCLOSE ticked, so unticking that one greys it out as well. No tick is
// cleared here.
void OptionsDialog::updateDialup() {
    RCDialogView& connect = page("opt_connect_dlg");
    const bool rasControlled = !connect.isChecked("CONNECT_NORAS");
    connect.setEnabled("CONNECT_RASCLOSE", rasControlled);
    connect.setEnabled("CONNECT_CLOSE_NOTIFY", rasControlled && connect.isChecked("CONNECT_RASCLOSE"));
}

void OptionsDialog::updateFirewall() {
    RCDialogView& fire = page("opt_fire_dlg");
    const int t = firewallType(fire);
    // Types 5 to 7 enable FIRE_RESOLV and disable FIRE_SECURITY; all others do the reverse.
    const bool socks = t >= 5 && t <= 7;
    // User and password are off for types 3 to 6, the delimiter for 4 to 7. So type 7 has user and
    // password but no delimiter, while type 4 has none of the three but does enable FIRE_LOWER.
    // With nothing chosen, type 0 enables the same fields as type 2.
    fire.setEnabled("FIRE_USER", t < 3 || t > 6);
    fire.setEnabled("FIRE_PASS", t < 3 || t > 6);
    fire.setEnabled("FIRE_DELIMIT", t < 4 || t > 7);
    fire.setEnabled("FIRE_SECURITY", !socks);
    fire.setEnabled("FIRE_RESOLV", socks);
    fire.setEnabled("FIRE_LOWER", t == 1 || t == 4);
}

// Cancelling and confirming an empty name both give nothing, so the caller has one case to test
// and no blank row gets into a list.
std::optional<std::string> OptionsDialog::askName() {
    RCDialogController dialog("fname_in_dlg", string("IDS_MSGJPN199"));
    if (dialog.runModal(sheet_->window()) != "IDOK") return std::nullopt;
    std::string name = dialog.view()->text("INP_INPSTR");
    if (name.empty()) return std::nullopt;
    return name;
}

void OptionsDialog::appendName(StringList* list) {
    const std::optional<std::string> name = askName();
    if (!name) return;
    // The rows are replaced as a whole: copy, append, set. A name that is already there is added
    // again, as there is no check for duplicates.
    std::vector<StringList::Row> rows = list->rows();
    rows.push_back({*name});
    list->setRows(std::move(rows));
}

// Turns the panel's path into a string for the text field, or passes on that no folder was chosen.
std::optional<std::string> OptionsDialog::chooseFolder() {
    const auto folder = seams_.files->chooseFolder({.title = string("IDS_MSGJPN185"),
                                                    .directory = {},
                                                    .suggestedName = {},
                                                    .filter = {},
                                                    .parent = sheet_->window()});
    if (!folder) return std::nullopt;
    return folder->string();
}

void OptionsDialog::addAttribute() {
    RCDialogController dialog("def_attr_dlg");
    RCDialogView& view = *dialog.view();
    QObject::connect(
        &dialog, &RCDialogController::otherButtonPressed, &dialog,
        [this, &dialog, &view](const std::string& id) {
            if (id != "DEFATTR_ATTR_BR") return;
            // Here the text is read as real octal, unlike the folder attribute: "755" becomes
            // 0755, which is 493. If it does not parse, the permission dialog starts at 0644.
            const std::int64_t start = FieldText::octal(view.text("DEFATTR_ATTR")).value_or(0644);
            if (const auto mode = PermissionBoxes::runDialog(dialog.window(), start, *seams_.opener)) {
                char text[32];
                // Writes the mode back as octal with at least three digits, so 493 gives "755" and
                // 36 gives "044".
                std::snprintf(text, sizeof text, "%03llo", static_cast<unsigned long long>(*mode));
                view.setText("DEFATTR_ATTR", text);
            }
        });
    if (dialog.runModal(sheet_->window()) != "IDOK") return;
    const std::string pattern = view.text("DEFATTR_FNAME"), attribute = view.text("DEFATTR_ATTR");
    // Both cells are required. A blank one drops the whole entry without a message, so each row
    // added here has a name and an attribute.
    if (pattern.empty() || attribute.empty()) return;
    std::vector<StringList::Row> rows = attrList_->rows();
    rows.push_back({pattern, attribute});
    attrList_->setRows(std::move(rows));
}

void OptionsDialog::chooseFont() {
    // The chooser opens with the current font, or the 11-point dialog font when none is set. That
    // start value is not stored; listFont_ changes only in the callback.
    const QFont start = listFont_.value_or(RCDialogView::dialogFont(11));
    FontChooser::show(
        start,
        [this](const QFont& font) {
            // The font and its description are updated together, since readDisplayPages stores the
            // font while the user sees the text.
            listFont_ = font;
            page("opt_disp1_dlg").setText("DISP_FONT", FontChooser::describe(font));
        },
        sheet_->window());
}

void OptionsDialog::chooseViewer(int number) {
    // Viewers are programs: the panel starts where they live.
    const auto program = seams_.files->openFile({.title = string("IDS_SELECT_VIEWER"),
                                                 .directory = "/usr/bin",
                                                 .suggestedName = {},
                                                 .filter = {},
                                                 .parent = sheet_->window()});
    // The number must be 1 to 3, as it indexes viewerFields after subtracting one. Without a
    // chosen program the field keeps its text.
    if (program) page("opt_tool_dlg").setText(viewerFields[number - 1], program->string());
}

} // namespace qarvo
