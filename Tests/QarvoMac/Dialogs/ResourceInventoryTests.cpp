/*
 * Holds the script files of both languages against qarvo.inventory, a list of templates, controls,
 * menus and strings. One test checks the list's own parser; the parameterised suite then runs once
 * per language, merging file and compiled-in templates before comparing. Its two tests complement
 * each other: the first demands that listed password controls are masked, the second that
 * password-like fields are listed. The last tests check the encoding of the files and the copies
 * found at start-up, which are read through the shared RCResource.
 */
#include "Dialogs/CompiledTemplates.h"
#include "Dialogs/RCResource.h"
#include "Dialogs/ResourceInventory.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qarvo;

namespace {

// Points into the source tree through a macro the build has to define, so these tests read the
// sources and not the installed copies.
const std::filesystem::path sourceResources =
    std::filesystem::path(QARVO_SOURCE_DIR) / "Sources" / "Resource";

// A script file as the program loads it: the file, then the compiled-in templates of its language.
RCResource loadScript(const std::string& fileName, bool japanese) {
    RCResource script(test::readFile(sourceResources / fileName));
    const RCResource compiled(CompiledTemplates::text(japanese));
    // Assigning through the index replaces a template of the same name, so the compiled-in one
    // wins, as it does when the program loads its script.
    for (const auto& [name, dialog] : compiled.dialogs)
        script.dialogs[name] = dialog;
    return script;
}

// A "{}" or "{n}" placeholder left in a text.
bool hasPlaceholder(const std::string& text) {
    // Tries each opening brace in turn, so a brace that starts no placeholder does not hide a
    // later one.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        std::size_t close = open + 1;
        // The cast is needed because isdigit is undefined for negative values, which the bytes of
        // Japanese text can be where char is signed.
        while (close < text.size() && std::isdigit(static_cast<unsigned char>(text[close])))
            ++close;
        // No digits at all is fine, which covers "{}". "{12}" matches too, but "{a}" and an
        // unclosed "{1" do not.
        if (close < text.size() && text[close] == '}') return true;
    }
    return false;
}

bool namesASecret(const std::string& id) {
    // Plain substring tests in capitals, so a lower-case id would not match.
    return id.find("PASS") != std::string::npos || id.find("SECRET") != std::string::npos ||
           id.find("PHRASE") != std::string::npos;
}

// Gathers the ids of a whole menu tree into one flat set, which loses the level an item sits on.
void collectIds(const std::vector<RCResource::MenuEntry>& entries, std::set<std::string>& ids) {
    for (const auto& entry : entries) {
        if (entry.kind == RCResource::MenuEntry::Kind::item) ids.insert(entry.id);
        // Recursion reaches the items of popups. For plain items and separators the nested list is
        // empty, which ends it.
        collectIds(entry.items, ids);
    }
}

struct ScriptFile {
    std::string fileName;
    // Chooses the language of the compiled-in templates and the name of the test instance, so it
    // must agree with the file name.
    bool japanese;
};

class ScriptDefinesInventory : public ::testing::TestWithParam<ScriptFile> {};

} // namespace

TEST(ResourceInventory, ParsesItsLines) {
    const auto inventory = ResourceInventory::parse("# comment\n"
                                                    "template pw_dlg INP_INPSTR* IDOK\n"
                                                    "menu main_menu 7\n"
                                                    "popup popup_menu local\n"
                                                    "item main_menu MENU_CONNECT\n"
                                                    "string IDS_A 2\n"
                                                    "string IDS_B nonsense\n");
    ASSERT_EQ(inventory.templates.size(), 1u);
    // The star only marks a password control. It is stripped from the name, and the control stays
    // in the ordinary list as well, in the order written.
    EXPECT_EQ(inventory.templates[0].controls, (std::vector<std::string>{"INP_INPSTR", "IDOK"}));
    EXPECT_EQ(inventory.templates[0].passwordControls, std::set<std::string>{"INP_INPSTR"});
    EXPECT_EQ(inventory.menus.at("main_menu"), 7);
    EXPECT_EQ(inventory.popups.size(), 1u);
    EXPECT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(inventory.strings.at("IDS_A"), 2);
    // A count that is no number reads as 0, so the string is still listed, as one without
    // arguments.
    EXPECT_EQ(inventory.strings.at("IDS_B"), 0);
}

TEST_P(ScriptDefinesInventory, EveryNameWithItsControlsMenusAndArguments) {
    const auto inventory = ResourceInventory::load(sourceResources / "qarvo.inventory");
    const RCResource script = loadScript(GetParam().fileName, GetParam().japanese);

    for (const auto& entry : inventory.templates) {
        SCOPED_TRACE(entry.name);
        // Asserted, not just expected, because at() on the next line would throw for an unknown
        // name.
        ASSERT_TRUE(script.dialogs.contains(entry.name));
        const auto& controls = script.dialogs.at(entry.name).controls;
        for (const auto& id : entry.controls) {
            // Finds the first control with that id. If several share it, only that one is checked.
            const auto found =
                std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.id == id; });
            // Must stop here on failure, since the iterator is dereferenced below.
            ASSERT_NE(found, controls.end()) << id;
            if (entry.passwordControls.contains(id)) {
                EXPECT_EQ(found->kind, "EDITTEXT") << id;
                EXPECT_TRUE(found->hasStyle("ES_PASSWORD")) << id;
            }
        }
    }

    for (const auto& [name, popups] : inventory.menus) {
        ASSERT_TRUE(script.menus.contains(name)) << name;
        const auto& entries = script.menus.at(name);
        // Only popups at the top level are counted, and the listed number is a minimum, so a
        // script may offer more.
        EXPECT_GE(std::count_if(entries.begin(), entries.end(),
                                [](const auto& e) { return e.kind == RCResource::MenuEntry::Kind::popup; }),
                  popups)
            << name;
    }
    for (const auto& [menu, text] : inventory.popups) {
        const auto& entries = script.menus.at(menu);
        // The text is compared as stored, ampersands included, and only against the top level of
        // the menu.
        EXPECT_TRUE(
            std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.text == text; }))
            << menu << " " << text;
    }
    // Built once for all menus. Looking up an unknown menu later creates an empty set, so it shows
    // up as a missing id and not as an exception.
    std::map<std::string, std::set<std::string>> offered;
    for (const auto& [name, entries] : script.menus)
        collectIds(entries, offered[name]);
    for (const auto& [menu, id] : inventory.items)
        EXPECT_TRUE(offered[menu].contains(id)) << menu << " " << id;

    // Each string takes exactly its arguments: every one appears, and no placeholder is left over.
    for (const auto& [id, count] : inventory.strings) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(script.strings.contains(id));
        std::vector<RCResource::Argument> arguments;
        // Each argument is its index between two control characters. The end marks keep argument 1
        // from being found inside argument 10 or among digits of the text itself.
        for (int k = 0; k < count; ++k)
            arguments.emplace_back("\x01" + std::to_string(k) + "\x02");
        const std::string filled = script.string(id, arguments);
        for (int k = 0; k < count; ++k)
            EXPECT_NE(filled.find("\x01" + std::to_string(k) + "\x02"), std::string::npos);
        // Catches a text that wants more than the listed count: with a count of 1, a {1} would
        // remain. The loop above catches the opposite, an argument the text does not use.
        EXPECT_FALSE(hasPlaceholder(filled)) << filled;
    }
}

TEST_P(ScriptDefinesInventory, EveryPasswordLikeFieldIsMasked) {
    const auto inventory = ResourceInventory::load(sourceResources / "qarvo.inventory");
    const RCResource script = loadScript(GetParam().fileName, GetParam().japanese);
    // Pairs of template and control, because the same id can occur in several templates and must
    // be listed for each.
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& entry : inventory.templates)
        for (const auto& id : entry.passwordControls)
            listed.emplace(entry.name, id);
    // A field named like a password, or sitting in a password template, must be listed as one.
    for (const auto& [name, dialog] : script.dialogs)
        for (const auto& control : dialog.controls) {
            if (control.kind != "EDITTEXT") continue;
            // INP_INPSTR is a general input field whose name gives nothing away, so it counts as
            // secret only in templates with "passwd" in their name.
            const bool looksSecret = namesASecret(control.id) ||
                                     (name.find("passwd") != std::string::npos && control.id == "INP_INPSTR");
            if (looksSecret) {
                EXPECT_TRUE(listed.contains({name, control.id})) << name << " " << control.id;
            }
        }
}

// The last argument names the instances. GoogleTest allows only letters, digits and underscores
// there, so the file names with their dots and hyphens cannot be used.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ScriptDefinesInventory,
                         ::testing::Values(ScriptFile{"qarvo.en-US.rc", false},
                                           ScriptFile{"qarvo.ja-JP.rc", true}),
                         [](const auto& info) { return info.param.japanese ? "Japanese" : "English"; });

TEST(ResourceInventory, ScriptFilesAreCleanUTF8) {
    for (const char* name : {"qarvo.en-US.rc", "qarvo.ja-JP.rc"}) {
        std::size_t replacements = 0;
        // The decoded text is not needed; only the number of replacements matters.
        RCResource::decodeUTF8(test::readFile(sourceResources / name), replacements);
        EXPECT_EQ(replacements, 0u) << name;
    }
}

TEST(ResourceInventory, TheInstalledScriptPassesTheStartupCheck) {
    // The build copies the scripts and this list beside the program, where the start-up reads them.
    EXPECT_TRUE(ResourceInventory::verifyAtStartup().empty());
    // Taken after the start-up check has run, as the program does. The texts expected below are
    // English, so the test has to run with the program in English.
    const RCResource& shared = RCResource::shared();
    EXPECT_FALSE(shared.loadProblem());
    EXPECT_TRUE(shared.menus.contains("main_menu"));
    EXPECT_EQ(shared.dialogs.at("netentry_dlg").caption, "Phonebook Entry");
    EXPECT_EQ(shared.string("IDS_MSGJPN247", {3, "1.5KB"}), "3 selected (1.5KB)");
}
