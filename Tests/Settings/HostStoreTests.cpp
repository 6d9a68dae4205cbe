/*
 * Checks the store that keeps a tree of hosts and groups, with a default setting, in hosts.json. A
 * store loads its file when it is made, and save writes the tree back, so most tests save with one
 * store and read with a second. The written text is compared with what the JSON library itself
 * produces. Damaged input runs through several tests: the tree in memory survives a failed load,
 * and a file that could not be read in full is set aside before the next save replaces it.
 */
#include "AsideFiles.h"
#include "SampleSettings.h"
#include "Settings/HostStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "TempDir.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using nlohmann::json;

namespace qarvo {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Gives an address that differs from the name, so a test can tell which of the two a title came
// from. Each call also makes a new id.
HostSetting host(const std::string& name) {
    HostSetting h;
    h.hostName = name;
    h.hostAdrs = name + ".example.org";
    return h;
}

std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder) {
    return test::asideFiles(folder, "hosts.json");
}

TEST(HostStore, DefaultFolderIsTheApplicationDataFolder) {
    test::TempHome home;
    HostStore store;
    EXPECT_EQ(store.fileURL(), home.applicationSupport() / "hosts.json");
    EXPECT_TRUE(std::filesystem::is_directory(home.applicationSupport()));
    EXPECT_FALSE(std::filesystem::exists(store.fileURL())); // nothing written until the first save
    EXPECT_TRUE(store.nodes.empty());
}

TEST(HostStore, TreeWithGroupsRoundTrips) {
    TempDir dir;
    // Neither folder exists yet, so the store has to create the missing parents as well.
    const auto folder = dir / "new" / "folder";
    const HostSetting changed = test::everyFieldChanged();
    std::vector<HostNode> saved;
    HostSetting savedDefault;
    {
        // The first store ends with this block; what the second one holds can come from the file
        // alone.
        HostStore store(folder);
        EXPECT_EQ(store.fileURL(), folder / "hosts.json");
        store.nodes = {HostNode::host(changed),
                       HostNode::group("G", {HostNode::host(host("two")), HostNode::group("Empty")})};
        store.defaultSetting = test::everyFieldChanged();
        store.save();
        saved = store.nodes;
        savedDefault = store.defaultSetting;
    }
    struct stat info {};
    ASSERT_EQ(::stat((folder / "hosts.json").c_str(), &info), 0);
    // The file may be read and written by its owner and by nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    HostStore reloaded(folder);
    ASSERT_EQ(reloaded.nodes.size(), 2u);
    EXPECT_EQ(reloaded.nodes, saved);
    EXPECT_TRUE(reloaded.defaultSetting == savedDefault);

    // The file form: sorted keys, a group always carrying "children".
    const std::string text = readFile(folder / "hosts.json");
    EXPECT_LT(text.find("\"defaultSetting\""), text.find("\"nodes\""));
    // A position below npos means the text was found: the empty group still writes its list.
    EXPECT_LT(text.find("\"children\": []"), std::string::npos);
    EXPECT_EQ(json::parse(text)["nodes"][1]["group"], "G");
}

// The file form as the JSON library writes it, node by node: what the store wrote before it
// wrote the text itself.
json nodeJson(const HostNode& node) {
    // A host becomes an object with the single key "host"; a group falls through to the recursion
    // below, which descends once per level.
    if (const HostSetting* setting = node.asHost()) return {{"host", setting->toJson()}};
    json children = json::array();
    for (const auto& child : node.asGroup()->children)
        children.push_back(nodeJson(child));
    return {{"children", std::move(children)}, {"group", node.asGroup()->name}};
}

std::string libraryText(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting) {
    json list = json::array();
    for (const auto& node : nodes)
        list.push_back(nodeJson(node));
    // The library keeps object keys sorted, which sets the order the store has to match. The
    // replace handler turns a byte that is not UTF-8 into the replacement character, where the
    // default would throw.
    return json{{"defaultSetting", defaultSetting.toJson()}, {"nodes", std::move(list)}}.dump(
               2, ' ', false, json::error_handler_t::replace) +
           "\n";
}

// Groups `levels` deep, each holding a host and the next group.
std::vector<HostNode> nestedTree(int levels) {
    // Built by moves only: a braced list would copy each subtree, once per level.
    std::vector<HostNode> nodes;
    nodes.push_back(HostNode::host(host("deepest")));
    // Works from the inside out. With two levels, g1 is first wrapped around "deepest", then g0
    // around h1 and g1, so the result holds h0 and g0.
    for (int level = levels; level-- > 0;) {
        std::vector<HostNode> outer;
        outer.push_back(HostNode::host(host("h" + std::to_string(level))));
        outer.push_back(HostNode::group("g" + std::to_string(level), std::move(nodes)));
        nodes = std::move(outer);
    }
    return nodes;
}

TEST(HostStore, FileTextIsTheLibrarysIndentedJSON) {
    // Covers an empty list, an empty group, a name with quotes and an invalid byte, and nesting
    // down to maxDepth, up to which the store must match the library byte for byte.
    const std::vector<std::vector<HostNode>> trees = {
        {},
        {HostNode::group("Empty")},
        {HostNode::host(test::everyFieldChanged()),
         HostNode::group("G \"quoted\" \xFF", {HostNode::host(host("two")), HostNode::group("Empty")}),
         HostNode::host(host("three"))},
        nestedTree(HostNode::maxDepth),
    };
    const HostSetting defaultSetting = test::everyFieldChanged();
    for (const auto& nodes : trees) {
        SCOPED_TRACE(nodes.size());
        EXPECT_EQ(HostStore::encode(nodes, defaultSetting), libraryText(nodes, defaultSetting));
    }
}

TEST(HostStore, DeeperTreesKeepTheirIndentationBounded) {
    TempDir dir;
    HostStore store(dir.path());
    // Goes three times past maxDepth, where the text no longer has to match the library's but must
    // still load as the same tree.
    store.nodes = nestedTree(3 * HostNode::maxDepth);
    ASSERT_TRUE(store.save());
    const std::string text = readFile(store.fileURL());
    std::size_t longestIndent = 0;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may lack a line feed; its end is then the end of the text, which also ends
        // the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        longestIndent = std::max(longestIndent, text.find_first_not_of(' ', start) - start);
        start = end + 1;
    }
    // A group adds two JSON levels, its object and its list, of two spaces each. The bound comes
    // to 4 * maxDepth + 14, while full indentation here would need about 12 * maxDepth, and the
    // file would grow with the square of the depth.
    EXPECT_LE(longestIndent, 2u * (2 * HostNode::maxDepth + 4) + 2 * 3);
    HostStore reloaded(dir.path());
    EXPECT_EQ(reloaded.nodes, store.nodes);
}

TEST(HostStore, FilesThatFailAsAWholeAreIgnored) {
    // Both keys must be present with the right type. A bad node at the top level fails the whole
    // file, unlike a bad child inside a group, which costs that group its children.
    const char* cases[] = {
        "not json",
        "[]",
        R"({"nodes": []})",
        R"({"defaultSetting": {}})",
        R"({"nodes": [{"name": "x"}], "defaultSetting": {}})",
        R"({"nodes": [5], "defaultSetting": {}})",
        R"({"nodes": [], "defaultSetting": "x"})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        TempDir dir;
        writeFile(dir / "hosts.json", text);
        HostStore store(dir.path());
        EXPECT_TRUE(store.nodes.empty());
        // The next save keeps the damaged file under another name instead of overwriting it.
        store.nodes = {HostNode::host(host("new"))};
        store.save();
        auto aside = asideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        // The copy holds the original text unchanged, and a new store then reads the replacement.
        EXPECT_EQ(readFile(aside[0]), text);
        EXPECT_EQ(HostStore(dir.path()).nodes.size(), 1u);
        // Only once: the file now on disk is our own.
        store.save();
        EXPECT_EQ(asideFiles(dir.path()).size(), 1u);
    }
}

TEST(HostStore, TolerantNodesAndGroups) {
    TempDir dir;
    writeFile(dir / "hosts.json", R"({
      "defaultSetting": {},
      "nodes": [
        {"group": "NoChildren"},
        {"group": "Broken", "children": [{"neither": true}]},
        {"host": {"hostName": "both", "port": "bad", "unknown": 1}, "group": "ignored"},
        {"group": "Nested", "children": [{"host": {"hostAdrs": "inner", "pasv": "yes"}}]}
      ]})");
    HostStore store(dir.path());
    ASSERT_EQ(store.nodes.size(), 4u);
    EXPECT_EQ(store.nodes[0].title(), "NoChildren");
    // A missing list and a list with a bad child both give an empty group, and the nodes beside
    // them still load.
    EXPECT_TRUE(store.nodes[0].asGroup()->children.empty());
    EXPECT_TRUE(store.nodes[1].asGroup()->children.empty());
    // When a node has both keys, "host" wins and "group" is ignored. The bad port inside falls
    // back to 21 without losing the host.
    ASSERT_TRUE(store.nodes[2].isHost());
    EXPECT_EQ(store.nodes[2].title(), "both");
    EXPECT_EQ(store.nodes[2].asHost()->port, 21);
    const auto& inner = *store.nodes[3].asGroup()->children[0].asHost();
    EXPECT_EQ(inner.hostAdrs, "inner");
    EXPECT_TRUE(inner.pasv);
    EXPECT_EQ(store.defaultSetting.id.size(), 36u);
    // The group that lost its children would be saved empty: the original is kept first.
    store.save();
    EXPECT_EQ(asideFiles(dir.path()).size(), 1u);
}

TEST(HostStore, EmptyTreeAndEmptyDefaultsLoad) {
    TempDir dir;
    writeFile(dir / "hosts.json", R"({"nodes": [], "defaultSetting": {}})");
    HostStore store(dir.path());
    EXPECT_TRUE(store.nodes.empty());
    store.save();
    // An empty tree is valid content and not a failed load, so the save replaces the file without
    // a copy.
    EXPECT_TRUE(asideFiles(dir.path()).empty());
}

TEST(HostStore, AllHostsAndUpdateWalkDepthFirst) {
    TempDir dir;
    HostStore store(dir.path());
    HostSetting h1 = host("1"), h2 = host("2"), h3 = host("3");
    h3.id = h2.id; // two hosts sharing an id: the one inside the earlier group is found first
    store.nodes = {HostNode::group("A", {HostNode::host(h1), HostNode::group("B", {HostNode::host(h2)})}),
                   HostNode::host(h3)};
    auto all = store.allHosts();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].hostName, "1");
    EXPECT_EQ(all[1].hostName, "2");
    EXPECT_EQ(all[2].hostName, "3");

    HostSetting changed = h2;
    changed.hostName = "2 changed";
    // Replaces the first host with a matching id and saves at once; the new store below reads the
    // change from disk. The second host with that id keeps its name.
    store.update(changed);
    all = HostStore(dir.path()).allHosts();
    EXPECT_EQ(all[1].hostName, "2 changed");
    EXPECT_EQ(all[2].hostName, "3");

    // With the file gone, finding three hosts again proves that an update matching no id still
    // saves.
    std::filesystem::remove(store.fileURL());
    store.update(host("nobody"));
    EXPECT_EQ(HostStore(dir.path()).allHosts().size(), 3u); // unchanged tree, written anyway
}

TEST(HostStore, LoadReplacesOnlyOnSuccess) {
    TempDir dir;
    HostStore store(dir.path());
    store.nodes = {HostNode::host(host("kept"))};
    // Broken text must leave the tree in memory as it was, or a failed reload would empty the
    // user's list.
    writeFile(store.fileURL(), "{broken");
    store.load();
    EXPECT_EQ(store.nodes.size(), 1u);
    writeFile(store.fileURL(), R"({"nodes": [{"host": {"hostName": "fresh"}}], "defaultSetting": {}})");
    store.load();
    ASSERT_EQ(store.nodes.size(), 1u);
    EXPECT_EQ(store.nodes[0].title(), "fresh");
}

TEST(HostStore, SuppressedSavesOfTheSharedStoreWriteNothing) {
    test::TempHome home;
    HostStore& shared = HostStore::shared();
    TempDir dir;
    HostStore own(dir.path());
    // The switch belongs to no single store, yet it stops just the shared one; a store on its own
    // folder still writes. It is turned off again here because later saves of the shared store
    // would otherwise be dropped.
    PortableSettings::setSaveSuppressed(true);
    shared.save();
    own.save();
    PortableSettings::setSaveSuppressed(false);
    EXPECT_FALSE(std::filesystem::exists(shared.fileURL()));
    EXPECT_TRUE(std::filesystem::exists(own.fileURL()));
}

TEST(HostNode, EqualityAndTitles) {
    HostSetting h = host("x");
    EXPECT_EQ(HostNode::host(h), HostNode::host(h));
    // The group is named like the host's address, so equal texts are not enough: the kind of node
    // counts too.
    EXPECT_NE(HostNode::host(h), HostNode::group("x.example.org"));
    EXPECT_NE(HostNode::group("G", {HostNode::host(h)}), HostNode::group("G"));
    EXPECT_EQ(HostNode::group("G", {HostNode::host(h)}), HostNode::group("G", {HostNode::host(h)}));
    // Without a name the node's title falls back to the address.
    h.hostName.clear();
    EXPECT_EQ(HostNode::host(h).title(), "x.example.org");
}

} // namespace
} // namespace qarvo
