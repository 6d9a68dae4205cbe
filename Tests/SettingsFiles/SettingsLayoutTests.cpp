/*
 * Checks the steps between settings and the flat entries of a settings file: the field tables, the
 * numbered list for a tree of hosts, the font text and the split error mode. flattenTree and
 * buildHostTree are tested as a round trip, then buildHostTree alone with levels that skip or
 * overshoot. named makes the hosts for both, and shape turns a rebuilt tree into text that is easy
 * to compare.
 */
#include "SettingsFiles/SettingsIOError.h"
#include "SettingsFiles/SettingsLayout.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

HostSetting named(const std::string& name) {
    HostSetting host;
    host.hostName = name;
    return host;
}

// The tree as text: names, groups in brackets.
std::string shape(const std::vector<HostNode>& nodes) {
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty()) text += " ";
        if (const auto* group = node.asGroup()) {
            text += group->name + "[" + shape(group->children) + "]";
        } else {
            text += node.asHost()->hostName;
        }
    }
    return text;
}

} // namespace

TEST(SettingsLayout, TablesHaveTheirRowsInOrder) {
    EXPECT_EQ(hostFields().size(), 37u);
    EXPECT_EQ(hostFields().front().first, "HostAdrs");
    EXPECT_EQ(hostFields().back().first, "NoPasvAdrs");
    EXPECT_EQ(optionFields().size(), 68u);
    EXPECT_EQ(optionFields()[4].first, "TrType");
    EXPECT_EQ(optionFields().back().first, "MarkDFile");
}

TEST(SettingsLayout, FlatteningNumbersGroupsBeforeTheirMembers) {
    const std::vector<HostNode> tree = {
        HostNode::group("A", {HostNode::group("B", {HostNode::host(named("h"))})}),
        HostNode::group("Empty"),
        HostNode::host(named("top")),
    };
    const auto flat = flattenTree(tree);
    ASSERT_EQ(flat.size(), 5u);
    // Each number is the depth, with 32768 added for a group: B lies one level down and gets
    // 32769, h two levels down and gets 2.
    const std::vector<std::pair<int, std::string>> expected = {
        {32768, "A"}, {32769, "B"}, {2, "h"}, {32768, "Empty"}, {0, "top"}};
    for (std::size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(flat[i].set, expected[i].first);
        EXPECT_EQ(flat[i].name, expected[i].second);
        EXPECT_EQ(flat[i].host.has_value(), expected[i].first < groupFlag);
    }
    std::vector<std::pair<int, HostSetting>> pairs;
    // A group's entry has no host, so a host with just the name takes its place; rebuilding uses
    // only the name of a group.
    for (const auto& entry : flat)
        pairs.emplace_back(entry.set, entry.host.value_or(named(entry.name)));
    EXPECT_EQ(buildHostTree(pairs), tree);
}

TEST(SettingsLayout, RebuildingToleratesAnyLevels) {
    struct Case {
        std::vector<std::pair<int, std::string>> entries;
        std::string tree;
    };
    // An entry deeper than the open groups goes into the innermost one: C names level 3 while only
    // A is open, so it lands beside B. D at level 0 closes A. With no group open, as for "first"
    // at level 2, the host goes to the top.
    const std::vector<Case> cases = {
        {{{0x8000, "A"}, {1, "B"}, {3, "C"}, {0x8000, "D"}, {5, "E"}, {0, "F"}}, "A[B C] D[E] F"},
        {{{2, "first"}, {0, "second"}}, "first second"},
        {{{0x8000, "G"}, {1, "m"}, {0x7FFF, "beside"}}, "G[m beside]"},
        {{{0x8000, "G"}, {0x8001, "H"}, {2, "x"}, {1, "y"}, {0, "z"}}, "G[H[x] y] z"},
        {{{0x18000, "G"}, {0x10001, "m"}}, "G[m]"}, // bits above 15 are ignored
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, HostSetting>> pairs;
        for (const auto& [set, name] : c.entries)
            pairs.emplace_back(set, named(name));
        EXPECT_EQ(shape(buildHostTree(pairs)), c.tree);
    }
    // Groups as deep as the limit build; a level more (a file's levels can name 32,767) is refused.
    std::vector<std::pair<int, HostSetting>> deep;
    // Each group nests in the one before, so levels 0 to maxDepth make a single top node.
    for (int level = 0; level <= HostNode::maxDepth; ++level)
        deep.emplace_back(groupFlag | level, named("g"));
    EXPECT_EQ(buildHostTree(deep).size(), 1u);
    deep.emplace_back(groupFlag | (HostNode::maxDepth + 1), named("g"));
    EXPECT_THROW(buildHostTree(deep), SettingsIOError);
}

TEST(SettingsLayout, ListFontKeepsWindowsFieldsOnlyWhenTheyStillFit) {
    struct Case {
        std::string name;
        double size;
        std::string logFont;
        std::string expected;
    };
    // The default fields between height and name. The height is the point size times 96/72: 12
    // gives 16, 10.5 gives 14, and 13 gives 17.33, rounded to 17. A stored text survives only if
    // its name and its height, of either sign, still match. The smallest 64-bit number has no
    // positive counterpart and must not match; an infinite size gives height 0.
    const std::string middle = " 0 0 0 400 0 0 0 1 0 0 0 0 ";
    const std::vector<Case> cases = {
        {"", 12, "-16 0 0 0 700 0 0 0 1 0 0 0 0 X", ""},
        {"Osaka", 12, "unrelated", "-16" + middle + "Osaka"},
        {"Osaka", 12, "-16 0 0 0 700 0 0 0 128 0 0 0 0 Osaka", "-16 0 0 0 700 0 0 0 128 0 0 0 0 Osaka"},
        {"Osaka", 12, "16 0 0 0 700 0 0 0 128 0 0 0 0 Osaka", "16 0 0 0 700 0 0 0 128 0 0 0 0 Osaka"},
        {"Osaka Mono", 12, "-16 0 0 0 700 0 0 0 1 0 0 0 0 Osaka Mono",
         "-16 0 0 0 700 0 0 0 1 0 0 0 0 Osaka Mono"},
        {"Osaka", 13, "-16 0 0 0 700 0 0 0 128 0 0 0 0 Osaka", "-17" + middle + "Osaka"},
        {"Osaka", 10.5, "", "-14" + middle + "Osaka"},
        {"Osaka", 12, "-16 0 0 0 700 0 0 0 128 0 0 0 0 Other", "-16" + middle + "Osaka"},
        {"Osaka", 12, "-9223372036854775808 0 0 0 700 0 0 0 128 0 0 0 0 Osaka", "-16" + middle + "Osaka"},
        {"Osaka", std::numeric_limits<double>::infinity(), "", "0" + middle + "Osaka"},
    };
    for (const auto& c : cases) {
        Options options;
        options.listFontName = c.name;
        options.listFontSize = c.size;
        options.listLogFont = c.logFont;
        EXPECT_EQ(fontDescription(options), c.expected) << c.logFont;
    }
}

TEST(SettingsLayout, TransferErrorModeSplitsAndJoins) {
    // Mode 7 is out of range and splits like mode 0, so it can't be joined back and the loop
    // leaves that check out.
    const std::vector<std::tuple<int, int, int>> split = {
        {0, 0, 1}, {1, 0, 0}, {2, 2, 0}, {3, 3, 0}, {7, 0, 1}};
    for (const auto& [mode, errMode, errNotify] : split) {
        EXPECT_EQ(splitTransferErrorMode(mode), std::make_pair(errMode, errNotify)) << mode;
        if (mode <= 3) {
            EXPECT_EQ(joinTransferErrorMode(errMode, errNotify), mode);
        }
    }
    // Notify 1 wins over the error mode, so (3, 1) gives 0. Notify 2 does not count as 1, so (0,
    // 2) gives the same as (0, 0).
    EXPECT_EQ(joinTransferErrorMode(3, 1), 0);
    EXPECT_EQ(joinTransferErrorMode(1, 0), 0);
    EXPECT_EQ(joinTransferErrorMode(0, 2), 1);
}
