/*
 * Holds the tables that tie key names to record fields, and the conversions between stored values
 * and their in-memory form. The tables pair each name with a variant, and the code that walks them
 * acts on the variant's type. The split and join functions, the font functions and the two tree
 * functions work as pairs: what one side writes, the other must be able to take back. The host
 * tree is stored as a flat list of depths, so the order of the entries carries part of the
 * structure.
 */
#include "SettingsFiles/SettingsLayout.h"

#include "Settings/HostTreeWalk.h"
#include "SettingsFiles/SettingsIOError.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qarvo::SettingsIO {
namespace {

// One entry while the tree is being rebuilt. Parent and children are positions in the vector of
// nodes, not pointers, so they stay valid when that vector grows and moves its elements.
struct TreeNode {
    HostSetting host;
    bool isGroup = false;
    std::vector<std::size_t> children;
    std::optional<std::size_t> parent;
    int depth = 0;
};

} // namespace

// The reader looks values up by name, so a changed name loses the value in existing files. ErrMode
// and ErrNotify are two halves of one field: the reader collects both during its pass over this
// table and joins them only afterwards.
const std::vector<std::pair<std::string, HostField>>& hostFields() {
    static const std::vector<std::pair<std::string, HostField>> fields = {
        {"HostAdrs", &HostSetting::hostAdrs},
        {"UserName", &HostSetting::userName},
        {"Account", &HostSetting::account},
        {"RemoteDir", &HostSetting::remoteInitDir},
        {"Chmod", &HostSetting::chmodCmd},
        {"Nlst", &HostSetting::lsName},
        {"Init", &HostSetting::initCmd},
        {"Port", &HostSetting::port},
        {"Kanji", &HostSetting::kanjiCode},
        {"KanaCnv", &HostSetting::kanaCnv},
        {"NameKanji", &HostSetting::nameKanjiCode},
        {"NameKana", &HostSetting::nameKanaCnv},
        {"Pasv", &HostSetting::pasv},
        {"Fwall", &HostSetting::fireWall},
        {"List", &HostSetting::listCmdOnly},
        {"NLST-R", &HostSetting::useNLST_R},
        {"Tzone", &HostSetting::timeZone},
        {"Type", HostTypeField{}},
        {"Sync", &HostSetting::syncMove},
        {"Fpath", &HostSetting::noFullPath},
        {"Secu", &HostSetting::security},
        {"Dial", &HostSetting::dialup},
        {"UseIt", &HostSetting::dialupAlways},
        {"Notify", &HostSetting::dialupNotify},
        {"DialTo", &HostSetting::dialEntry},
        {"NoEncryption", &HostSetting::useNoEncryption},
        {"FTPES", &HostSetting::useFTPES},
        {"FTPIS", &HostSetting::useFTPIS},
        {"SFTP", &HostSetting::useSFTP},
        {"ThreadCount", &HostSetting::maxThreadCount},
        {"ReuseCmdSkt", &HostSetting::reuseCmdSkt},
        {"MLSD", &HostSetting::useMLSD},
        {"Noop", &HostSetting::noopInterval},
        {"ErrMode", ErrModeField{}},
        {"ErrNotify", ErrNotifyField{}},
        {"ErrReconnect", &HostSetting::transferErrorReconnect},
        {"NoPasvAdrs", &HostSetting::noPasvAdrs},
    };
    return fields;
}

const std::vector<std::pair<std::string, HostField>>& extraHostFields() {
    static const std::vector<std::pair<std::string, HostField>> fields = {
        {"SshProtocol", &HostSetting::sshProtocol},
        {"SshKeyFile", &HostSetting::sshKeyFile},
        {"Vpn", &HostSetting::vpn},
        {"VpnAlways", &HostSetting::vpnAlways},
        {"VpnNotify", &HostSetting::vpnNotify},
        {"VpnEntry", &HostSetting::vpnEntry},
        {"VpnDisconnect", &HostSetting::vpnDisconnect},
        {"Tunnel", &HostSetting::tunnel},
        {"TunnelHost", &HostSetting::tunnelHost},
        {"TunnelPort", &HostSetting::tunnelPort},
        {"TunnelUser", &HostSetting::tunnelUser},
        {"TunnelKeyFile", &HostSetting::tunnelKeyFile},
    };
    return fields;
}

// The three Viewer names address elements 0 to 2 of one list. Kanji also appears in the host
// table; the two do not clash because the options and each host are read from different keys.
const std::vector<std::pair<std::string, OptionField>>& optionFields() {
    static const std::vector<std::pair<std::string, OptionField>> fields = {
        {"UserMail", &Options::userMailAdrs},
        {"Viewer", ViewerField{0}},
        {"Viewer2", ViewerField{1}},
        {"Viewer3", ViewerField{2}},
        {"TrType", CharField{&Options::transMode}},
        {"Recv", &Options::recvMode},
        {"Send", &Options::sendMode},
        {"Move", &Options::moveMode},
        {"Path", &Options::defaultLocalPath},
        {"Time", &Options::saveTimeStamp},
        {"EOF", &Options::rmEOF},
        {"Scolon", &Options::vaxSemicolon},
        {"RecvEx", &Options::existMode},
        {"SendEx", &Options::upExistMode},
        {"LFsort", ByteField{&Options::sortLocalFile}},
        {"LDsort", ByteField{&Options::sortLocalDir}},
        {"RFsort", ByteField{&Options::sortRemoteFile}},
        {"RDsort", ByteField{&Options::sortRemoteDir}},
        {"SortSave", &Options::sortSave},
        {"ListType", ListTypeField{}},
        {"DotFile", &Options::dotFile},
        {"Dclick", &Options::dclickOpen},
        {"ConS", &Options::connectOnStart},
        {"OldDlg", &Options::connectAndSet},
        {"RasClose", &Options::rasClose},
        {"RasNotify", &Options::rasCloseNotify},
        {"Qanony", &Options::quickAnonymous},
        {"PassHist", &Options::passToHist},
        {"SendQuit", &Options::sendQuit},
        {"NoRas", &Options::noRasControl},
        {"Debug", &Options::debugConsole},
        {"WinPos", &Options::saveWinPos},
        {"RegExp", &Options::findMode},
        {"Reg", &Options::regType},
        {"LowUp", &Options::fnameCnv},
        {"Tout", &Options::timeOut},
        {"NoTrn", &Options::mirrorNoTrn},
        {"NoDel", &Options::mirrorNoDel},
        {"MirFile", &Options::mirrorFnameCnv},
        {"MirUNot", &Options::mirUpDelNotify},
        {"MirDNot", &Options::mirDownDelNotify},
        {"ListHide", &Options::dispIgnoreHide},
        {"ListDrv", &Options::dispDrives},
        {"FwallHost", &Options::fwallHost},
        {"FwallPort", &Options::fwallPort},
        {"FwallType", &Options::fwallType},
        {"FwallDef", &Options::fwallDefault},
        {"FwallSec", &Options::fwallSecurity},
        {"PasvDef", &Options::pasvDefault},
        {"FwallRes", &Options::fwallResolve},
        {"FwallLow", &Options::fwallLower},
        {"FwallDel", CharField{&Options::fwallDelimiter}},
        {"DefAttr", &Options::defAttrList},
        {"FAttrSw", &Options::folderAttr},
        {"FAttr", &Options::folderAttrNum},
        {"HistNum", &Options::fileHist},
        {"ListIcon", &Options::dispFileIcon},
        {"ListSecond", &Options::dispTimeSeconds},
        {"ListPermitNum", &Options::dispPermissionsNumber},
        {"MakeDir", &Options::makeAllDir},
        {"Kanji", &Options::localKanjiCode},
        {"UPnP", &Options::upnpEnabled},
        {"ListRefresh", &Options::autoRefreshFileList},
        {"OldLog", &Options::removeOldLog},
        {"AbortListErr", &Options::abortOnListError},
        {"MirNoTransfer", &Options::mirrorNoTransferContents},
        {"FwallShared", &Options::fwallNoSaveUser},
        {"MarkDFile", &Options::markAsInternet},
    };
    return fields;
}

// Modes 1, 2 and 3 become an error mode with notify 0; any other value becomes {0, 1}. Mode 1 maps
// to error mode 0, so 0 in the first half means mode 1 only while the second half is 0.
std::pair<int, int> splitTransferErrorMode(std::int64_t mode) {
    switch (mode) {
    case 1:
        return {0, 0};
    case 2:
        return {2, 0};
    case 3:
        return {3, 0};
    default:
        return {0, 1};
    }
}

// Notify 1 wins over any error mode, so (3, 1) gives 0. Otherwise the split is undone: 2 splits
// into {2, 0} and joins back to 2, and 1 goes through {0, 0} back to 1. An error mode outside 0, 2
// and 3 falls back to 0.
std::int64_t joinTransferErrorMode(std::int64_t errMode, std::int64_t errNotify) {
    if (errNotify == 1) return 0;
    switch (errMode) {
    case 3:
        return 3;
    case 2:
        return 2;
    case 0:
        return 1;
    default:
        return 0;
    }
}

// The stored text is returned unchanged while its face name and size still match the options,
// which keeps its other fields. Once either differs, a new text is built: size 9 gives 9 * 96 / 72
// = 12 pixels and so a text starting with -12.
std::string fontDescription(const Options& options) {
    if (options.listFontName.empty()) return {};
    if (const auto fields = logFontFields(options.listLogFont);
        fields && (*fields)[13] == options.listFontName) {
        const auto height = logFontHeight((*fields)[0]);
        // This exact comparison of doubles relies on parseListFont computing the size with the
        // same expression. Change both together, or an untouched font may no longer match its own
        // text.
        if (height && static_cast<double>(*height) * 72 / 96 == options.listFontSize)
            return options.listLogFont;
    }
    // A size that gives no sensible pixel height is written as height 0, the font's own default.
    const double pixels = std::round(options.listFontSize * 96 / 72);
    // Checked before the cast, because converting a NaN or a number too large for the integer type
    // is undefined in C++.
    const bool usable =
        std::isfinite(pixels) && std::fabs(pixels) <= std::numeric_limits<std::int32_t>::max();
    const auto height = usable ? static_cast<std::int64_t>(pixels) : 0;
    return std::to_string(-height) + " 0 0 0 400 0 0 0 1 0 0 0 0 " + options.listFontName;
}

// Cuts at the first 13 spaces only, so a face name such as "MS Gothic" stays whole in field 13.
// Two spaces in a row make an empty field, and a text with fewer than 13 spaces gives none.
std::optional<std::vector<std::string>> logFontFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int splits = 0; splits < 13; ++splits) {
        const std::size_t space = text.find(' ', start);
        if (space == std::string::npos) return std::nullopt;
        fields.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::optional<std::int64_t> logFontHeight(const std::string& field) {
    std::string_view digits = field;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // from_chars takes a minus but no plus, which is why the plus is removed by hand. Without this
    // test "+-12" would then pass as -12.
    if (field.starts_with('+') && digits.starts_with('-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // The smallest 64-bit value has no positive counterpart, so negating it below would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return value < 0 ? -value : value;
}

// Only the depth and the group bit are recorded, so a group at depth 1 gets 0x8001. The members
// must follow their group directly, since buildHostTree finds the parent from the preceding entry.
std::vector<FlatEntry> flattenTree(const std::vector<HostNode>& nodes) {
    std::vector<FlatEntry> entries;
    HostTreeWalk::forEach(nodes, [&](const HostNode& node, int level) {
        if (const auto* group = node.asGroup()) {
            entries.push_back({level | groupFlag, group->name, std::nullopt});
        } else {
            const HostSetting& host = *node.asHost();
            entries.push_back({level, host.hostName, host});
        }
    });
    return entries;
}

// Places each entry by comparing its level with the depth of the one before. The sets 0x8000, 1,
// 0x8001, 2, 0 give a top group holding a host and a subgroup with one host, then a top-level
// host.
std::vector<HostNode> buildHostTree(const std::vector<std::pair<int, HostSetting>>& entries) {
    constexpr int levelMask = 0x7FFF;
    std::vector<TreeNode> made;
    std::vector<std::size_t> topLevel;
    for (const auto& [set, host] : entries) {
        const std::size_t index = made.size();
        made.push_back({host, (set & 0xFFFF & groupFlag) != 0, {}, std::nullopt, 0});
        // The first entry has nothing before it to hang from, so it goes to the top whatever level
        // it claims.
        if (index == 0) {
            topLevel.push_back(index);
            continue;
        }
        const int level = set & levelMask;
        const std::size_t previous = index - 1;
        const int depth = made[previous].depth;
        std::optional<std::size_t> parent;
        // A level more than one step deeper still goes down only one: level 5 after a group at
        // depth 0 lands at depth 1. The level 0x7FFF never opens a group.
        if (level != levelMask && level > depth && made[previous].isGroup) {
            parent = previous;
        } else {
            // With level 0x7FFF, or a deeper level after a host, the entry becomes a sibling of
            // the previous one. Otherwise the loop climbs to a node at the wanted depth and takes
            // over its parent.
            const int target = (level == levelMask || level > depth) ? depth : level;
            std::size_t current = previous;
            while (made[current].depth > target && made[current].parent)
                current = *made[current].parent;
            parent = made[current].parent;
        }
        if (parent) {
            made[index].parent = parent;
            made[index].depth = made[*parent].depth + 1;
            if (made[index].depth > HostNode::maxDepth) throw SettingsIOError(SettingsIOError::Kind::tooDeep);
            made[*parent].children.push_back(index);
        } else {
            topLevel.push_back(index);
        }
    }
    // Members always come after their group, so building from the last node back finds every
    // group's children finished; no recursion, however deep a file nests its groups.
    std::vector<std::optional<HostNode>> built(made.size());
    for (std::size_t index = made.size(); index-- > 0;) {
        TreeNode& node = made[index];
        if (!node.isGroup) {
            built[index] = HostNode::host(std::move(node.host));
            continue;
        }
        // Children are taken in the order they were read. Each index sits in just one child list
        // or in topLevel, so every built node is moved out once.
        std::vector<HostNode> children;
        for (const std::size_t child : node.children)
            children.push_back(std::move(*built[child]));
        built[index] = HostNode::group(node.host.hostName, std::move(children));
    }
    std::vector<HostNode> nodes;
    for (const std::size_t index : topLevel)
        nodes.push_back(std::move(*built[index]));
    return nodes;
}

} // namespace qarvo::SettingsIO
