#pragma once
// The key layout of the settings file: which value of which key stands for which host or option
// field and in which kind, the order of the values, and the numbering of the host tree's keys.
// The only place where a settings-file name is bound to a record field.
#include "Settings/HostNode.h"
#include "Settings/Options.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qarvo::SettingsIO {

// The settings version this system writes, and assumes for a file that records none.
constexpr int versionNumber = 5700;

// The kind of one host value. Texts, numbers, flags and text codes point at their field; the host
// type and the two halves of the transfer-error mode stand for their fixed fields.
struct HostTypeField {};
struct ErrModeField {};
struct ErrNotifyField {};
using HostField = std::variant<std::string HostSetting::*, std::int64_t HostSetting::*, bool HostSetting::*,
                               KanjiCode HostSetting::*, HostTypeField, ErrModeField, ErrNotifyField>;

// The kind of one option value.
struct CharField { // the first Unicode scalar of a text, as a number
    std::string Options::*field;
};
struct ByteField { // the low 8 bits of a number
    std::int64_t Options::*field;
};
struct ViewerField { // one element of viewerName
    std::size_t index;
};
struct ListTypeField {}; // listReport as 1 or 3
using OptionField =
    std::variant<std::string Options::*, std::int64_t Options::*, bool Options::*,
                 std::vector<std::string> Options::*, CharField, ByteField, ViewerField, ListTypeField>;

// The 37 host values of the Windows edition, in the order they are written.
const std::vector<std::pair<std::string, HostField>>& hostFields();
// Host fields the Windows edition has no key for, kept under names of our own after "Sort"; other
// readers of the format ignore them. The host's id is written separately ("HostId").
const std::vector<std::pair<std::string, HostField>>& extraHostFields();
// The 68 option values, in the order they are written.
const std::vector<std::pair<std::string, OptionField>>& optionFields();

// The two values the transfer-error mode is split into, and the mode they join back to.
std::pair<int, int> splitTransferErrorMode(std::int64_t mode);
std::int64_t joinTransferErrorMode(std::int64_t errMode, std::int64_t errNotify);

// The list font as LOGFONT text: a font read from the Windows edition keeps its own fields.
std::string fontDescription(const Options& options);
// The 14 fields of LOGFONT text (the face name last, spaces and all), or none.
std::optional<std::vector<std::string>> logFontFields(const std::string& text);
// The magnitude of the height field, or none when it is not a decimal integer with a sign at most
// and a magnitude within the signed 64-bit range.
std::optional<std::int64_t> logFontHeight(const std::string& field);

struct FlatEntry {
    int set = 0;                     // the depth, with bit 15 for a group
    std::string name;                // a host's hostName, a group's name
    std::optional<HostSetting> host; // none for a group
};
// The tree in pre-order, a group right before its members.
std::vector<FlatEntry> flattenTree(const std::vector<HostNode>& nodes);
// The tree back from the (Set, settings) pairs of the host keys in key-number order; a group's
// name is in its settings' hostName. Throws SettingsIOError (tooDeep) when an entry would lie
// deeper than HostNode::maxDepth; any other levels make some tree.
std::vector<HostNode> buildHostTree(const std::vector<std::pair<int, HostSetting>>& entries);

constexpr int groupFlag = 0x8000;

} // namespace qarvo::SettingsIO
