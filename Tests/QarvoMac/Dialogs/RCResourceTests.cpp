/*
 * Feeds short resource scripts to RCResource and checks what comes out of its dialogs, menus and
 * strings maps, then its text helpers, its loading from a folder and its start-up check. The
 * grammar and lookup tests pass the script as text and touch no files. The loading tests build
 * RCResource without arguments, which reads the folder named by an environment variable, so a
 * ResourceFolder has to exist before the object under test. Many expectations fix how odd input is
 * read, such as unclosed blocks or symbolic numbers, so a parser change that looks harmless can
 * fail here.
 */
#include "Dialogs/CompiledTemplates.h"
#include "Dialogs/RCResource.h"
#include "Dialogs/RCResourceError.h"
#include "TempDir.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;
using Entry = RCResource::MenuEntry;

namespace {

// Points the resource folder at a temporary one for the life of the object.
class ResourceFolder {
public:
    // dir_ is constructed before this body runs, so its path is ready to export. The environment
    // belongs to the whole process, so only one of these objects should be alive at a time.
    ResourceFolder() { ::setenv("QARVO_RESOURCES", dir_.path().c_str(), 1); }
    // The destructor body runs before dir_ is destroyed, so the variable does not outlive the
    // folder it names.
    ~ResourceFolder() { ::unsetenv("QARVO_RESOURCES"); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    test::TempDir dir_;
};

} // namespace

TEST(RCResourceGrammar, DialogHeaderCaptionAndControlsByKeyword) {
    // The raw string begins with a line break, so the parser also meets an empty first line.
    const RCResource script(R"(
// a comment line and a preprocessor line are skipped
#include "resource.h"
test_dlg DIALOGEX 0, 0, 207, 155
STYLE DS_SETFONT | WS_POPUP
CAPTION "Say ""hi"""
FONT 9, "Sans", 0, 0, 0x1
BEGIN
    CONTROL         "&Check",CHK_ONE,"Button",BS_AUTOCHECKBOX | WS_TABSTOP,7,7,195,10
    LTEXT           "Name",-1,19,23.5,97,8
    EDITTEXT        ED_NAME,19,33,0x10,12,ES_PASSWORD | ES_AUTOHSCROLL
    ICON            "IDI_APP",-1,1,2,3,4
    PUSHBUTTON      "OK",IDOK,x,-5,1e1,14
    UNKNOWNKEYWORD  "x",ID_X,1,2,3,4
    LISTBOX
END)");
    ASSERT_TRUE(script.dialogs.contains("test_dlg"));
    const auto& dialog = script.dialogs.at("test_dlg");
    EXPECT_EQ(dialog.width, 207);
    EXPECT_EQ(dialog.height, 155);
    // A doubled quote inside a literal stands for one quote, and the outer pair is dropped.
    EXPECT_EQ(dialog.caption, "Say \"hi\"");
    // The body holds seven statements. The unknown keyword and the LISTBOX without arguments yield
    // no control, and neither stops the parse.
    ASSERT_EQ(dialog.controls.size(), 5u);

    const auto& check = dialog.controls[0];
    EXPECT_EQ(check.kind, "CONTROL");
    EXPECT_EQ(check.text, "&Check");
    EXPECT_EQ(check.id, "CHK_ONE");
    EXPECT_EQ(check.className, "Button");
    // CONTROL carries its style as the fourth argument, before the numbers, while the other
    // keywords here put it last. The spaces around the bar are kept.
    EXPECT_EQ(check.style, "BS_AUTOCHECKBOX | WS_TABSTOP");
    EXPECT_EQ(check.w, 195);

    // Coordinates are floating point, so the fraction in 23.5 survives.
    EXPECT_EQ(dialog.controls[1].y, 23.5);
    EXPECT_EQ(dialog.controls[1].style, "");
    EXPECT_EQ(dialog.controls[2].id, "ED_NAME");
    // EDITTEXT has no text argument: its first argument is already the id, and text stays empty.
    EXPECT_EQ(dialog.controls[2].text, "");
    // Written as 0x10 in the script.
    EXPECT_EQ(dialog.controls[2].w, 16);
    EXPECT_EQ(dialog.controls[2].style, "ES_PASSWORD | ES_AUTOHSCROLL");
    EXPECT_EQ(dialog.controls[3].text, "\"IDI_APP\""); // icons keep their quotes
    const auto& ok = dialog.controls[4];
    EXPECT_EQ(ok.x, 0); // a symbolic number reads as 0
    EXPECT_EQ(ok.y, -5);
    // Written as 1e1, so exponents are read too.
    EXPECT_EQ(ok.w, 10);
}

// A line ending in a comma or a bar is joined with the next one, which lets a statement span
// several lines.
TEST(RCResourceGrammar, StatementsContinueAfterCommaOrBarAndEndAtTheText) {
    const RCResource script(
        "a_dlg DIALOGEX 0, 0, 10, 20\nBEGIN\n"
        "    CONTROL \"T\",ID_A,\"Button\",\n        BS_AUTOCHECKBOX |\n        WS_TABSTOP,1,2,3,4\n"
        "    LTEXT \"last\",ID_B,");
    const auto& controls = script.dialogs.at("a_dlg").controls;
    ASSERT_EQ(controls.size(), 2u);
    // The line break and indentation after the bar shrink to a single space, so the style reads as
    // if written on one line.
    EXPECT_EQ(controls[0].style, "BS_AUTOCHECKBOX | WS_TABSTOP");
    EXPECT_EQ(controls[0].h, 4);
    // The text stops right after a comma, with no further line to join. The statement is still
    // kept with what it has, and its absent numbers read as 0.
    EXPECT_EQ(controls[1].id, "ID_B");
    EXPECT_EQ(controls[1].x, 0);
}

// The four header numbers are x, y, width and height. Those left out at the end read as 0: "0, 0,
// 50" gives width 50 and height 0.
TEST(RCResourceGrammar, DialogHeaderSizesAndReplacement) {
    const RCResource script("two DIALOGEX 0, 0\nBEGIN\nEND\n"
                            "three DIALOGEX 0, 0, 50\nBEGIN\nEND\n"
                            "dup DIALOGEX 0, 0, 1, 1\nBEGIN\nLTEXT \"a\",A,1,1,1,1\nEND\n"
                            "dup DIALOGEX 0, 0, 2, 2\nBEGIN\nEND\n"
                            "open DIALOGEX 0, 0, 3, 3\nCAPTION \"no body\"");
    EXPECT_EQ(script.dialogs.at("two").width, 0);
    EXPECT_EQ(script.dialogs.at("three").width, 50);
    EXPECT_EQ(script.dialogs.at("three").height, 0);
    EXPECT_EQ(script.dialogs.at("dup").width, 2);
    // A later dialog of the same name replaces the earlier one whole. The label of the first "dup"
    // is gone, not merged in.
    EXPECT_TRUE(script.dialogs.at("dup").controls.empty());
    // A dialog is recorded from its header on, so one without a BEGIN block still exists with its
    // caption.
    EXPECT_EQ(script.dialogs.at("open").caption, "no body");
}

TEST(RCResourceGrammar, MenusWithPopupsSeparatorsAndAccelerators) {
    const RCResource script("main_menu MENU\n"
                            "BEGIN\n"
                            "    POPUP \"&File\"\n"
                            "    BEGIN\n"
                            "        MENUITEM \"&Open...\\tCtrl+O\",  MENU_OPEN\n"
                            "        MENUITEM SEPARATOR\n"
                            "        POPUP \"&More\"\n"
                            "        BEGIN\n"
                            "            MENUITEM \"Deep\", MENU_DEEP, GRAYED\n"
                            "        END\n"
                            "        MENUITEM \"No id\"\n"
                            "    END\n"
                            "END\n"
                            "ignored MENU DISCARDABLE\n"
                            "BEGIN\n"
                            "    MENUITEM \"x\", X\n"
                            "END\n"
                            "unfinished MENU\n"
                            "BEGIN\n"
                            "    POPUP \"Open\"\n"
                            "    BEGIN\n"
                            "        MENUITEM \"y\", Y\n");
    // The two characters \t in the script become a real tab, the GRAYED flag is dropped, and an
    // item without an id gets an empty one. Order and nesting follow the script.
    const std::vector<Entry> expected = {Entry::popup(
        "&File", {Entry::item("&Open...\tCtrl+O", "MENU_OPEN"), Entry::separator(),
                  Entry::popup("&More", {Entry::item("Deep", "MENU_DEEP")}), Entry::item("No id", "")})};
    EXPECT_EQ(script.menus.at("main_menu"), expected);
    // A word after MENU keeps the line from opening a menu, and the block below it is then
    // skipped.
    EXPECT_FALSE(script.menus.contains("ignored"));
    // The text ends inside the popup, with neither block closed. What was read so far is kept in
    // its place.
    const std::vector<Entry> unfinished = {Entry::popup("Open", {Entry::item("y", "Y")})};
    EXPECT_EQ(script.menus.at("unfinished"), unfinished);
}

TEST(RCResourceGrammar, MenusNestOnlySoDeepWhateverTheScriptHolds) {
    // Far deeper than any call stack would take: the popups past the bound go, items after them stay.
    const std::size_t levels = 200000;
    std::string text = "deep MENU\nBEGIN\n";
    for (std::size_t level = 0; level < levels; ++level)
        text += "POPUP \"p\"\nBEGIN\n";
    text += "MENUITEM \"bottom\", BOTTOM\n";
    // Each END closes one popup and is followed by an item for the level outside it, so every
    // level that is kept should hold a popup first and "after" last.
    for (std::size_t level = 0; level < levels; ++level)
        text += "END\nMENUITEM \"after\", AFTER\n";
    text += "END\n";
    const RCResource script(text);
    std::size_t depth = 0;
    const std::vector<Entry>* entries = &script.menus.at("deep");
    // Walks down through the first entry of each level and stops where that entry has no items of
    // its own. It uses a loop because the test should not depend on the stack either.
    while (!entries->empty() && !entries->front().items.empty()) {
        ++depth;
        EXPECT_EQ(entries->back(), Entry::item("after", "AFTER")) << "depth " << depth;
        entries = &entries->front().items;
    }
    // Eight nested popups below the menu itself are kept, out of the 200000 in the text.
    EXPECT_EQ(depth, 8u);
}

TEST(RCResourceGrammar, StringTableForms) {
    const RCResource script("STRINGTABLE\n"
                            "BEGIN\n"
                            "    IDS_ONE \"one line\"\n"
                            "    IDS_TWO\n"
                            "        \"two lines\"\n"
                            "    IDS_COMMA, \"comma\"\n"
                            "\n"
                            "    // not a comment\n"
                            "    \"continued\"\n"
                            "    IDS_TAIL \"text\" trailing\n"
                            "    IDS_LAST\n"
                            "END\n"
                            "    IDS_AFTER \"still in the table\"\n"
                            "END\n"
                            "IDS_OUTSIDE \"not a string\"\n");
    EXPECT_EQ(script.strings.at("IDS_ONE"), "one line");
    EXPECT_EQ(script.strings.at("IDS_TWO"), "two lines");
    // The id is everything before the opening quote, trimmed, so a comma typed after it becomes
    // part of the key.
    EXPECT_EQ(script.strings.at("IDS_COMMA,"), "comma");
    // Inside a string table a comment line is taken as an id, and the next line supplies its text.
    EXPECT_EQ(script.strings.at("// not a comment"), "continued");
    // The value does not end in a quote, so it is not a literal and keeps its quotes as they
    // stand.
    EXPECT_EQ(script.strings.at("IDS_TAIL"), "\"text\" trailing");
    // An id alone on its line takes the next line as its text, whatever that is. Here it swallows
    // END, so the table stays open and IDS_AFTER still belongs to it until the second END.
    EXPECT_EQ(script.strings.at("IDS_LAST"), "END");
    EXPECT_EQ(script.strings.at("IDS_AFTER"), "still in the table");
    EXPECT_FALSE(script.strings.contains("IDS_OUTSIDE"));
    EXPECT_EQ(script.strings.size(), 7u);
}

TEST(RCResourceGrammar, StringLiterals) {
    // Escapes and doubled quotes are resolved only when the trimmed text both starts and ends with
    // its own quote; otherwise the text comes back as it was. \r is dropped and \n becomes a line
    // break. A doubled backslash is no escape: in \\n the first backslash stays and the second
    // joins the n to make a line break.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("say ""yes""")", R"(say "yes")"},
        {R"("a\tb")", "a\tb"},
        {R"("a\r\nb\nc\rd")", "a\nb\ncd"},
        {R"(a\tb)", R"(a\tb)"},
        {R"("")", ""},
        {R"(")", R"(")"},
        {R"("a\\nb")", "a\\\nb"},
        {"\u3000 \"padded\" \t", "padded"},
        {R"("quoted" tail)", R"("quoted" tail)"},
    };
    for (const auto& [literal, text] : cases) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(RCResource::unquote(literal), text);
    }
}

TEST(RCResourceGrammar, ArgumentSplitting) {
    using Pieces = std::vector<std::string>;
    // An empty text gives one empty piece, not an empty list, and a trailing comma likewise adds
    // an empty piece.
    EXPECT_EQ(RCResource::splitArgs(""), Pieces{""});
    EXPECT_EQ(RCResource::splitArgs("a,b,"), (Pieces{"a", "b", ""}));
    // Commas inside quotes do not split, and a doubled quote does not end the quoted part. The
    // pieces keep their outer spaces, so trimming is left to the caller.
    EXPECT_EQ(RCResource::splitArgs(R"("x, ""y""",ID , 3)"), (Pieces{R"("x, ""y""")", "ID ", " 3"}));
}

TEST(RCResourceGrammar, Numbers) {
    EXPECT_EQ(RCResource::numberArg(" 12 "), 12);
    EXPECT_EQ(RCResource::numberArg("-3.25"), -3.25);
    EXPECT_EQ(RCResource::numberArg("0x1F"), 31);
    EXPECT_EQ(RCResource::numberArg("2e3"), 2000);
    // "inf" counts as a number, so a caller can receive an infinite value.
    EXPECT_TRUE(std::isinf(RCResource::numberArg("inf")));
    // The whole text must be a number once trimmed. A leading number with a unit after it gives 0,
    // not 12.
    EXPECT_EQ(RCResource::numberArg("12px"), 0);
    EXPECT_EQ(RCResource::numberArg("IDC_STATIC"), 0);
    EXPECT_EQ(RCResource::numberArg(""), 0);
}

TEST(RCResourceGrammar, StyleTests) {
    RCResource::Control control;
    // The bars are written both with and without spaces, since both must split the flags.
    control.style = "WS_CHILD | NOT WS_VISIBLE|BS_AUTOCHECKBOX";
    EXPECT_TRUE(control.hasStyle("WS_CHILD"));
    EXPECT_TRUE(control.hasStyle("BS_AUTOCHECKBOX"));
    // A negated flag counts as not set, and only hasNotStyle finds it. A flag that is not
    // mentioned at all, like WS_GROUP, is simply not set.
    EXPECT_FALSE(control.hasStyle("WS_VISIBLE"));
    EXPECT_FALSE(control.hasStyle("WS_GROUP"));
    EXPECT_FALSE(control.hasStyle("ws_child"));
    EXPECT_TRUE(control.hasNotStyle("WS_VISIBLE"));
    EXPECT_FALSE(control.hasNotStyle("WS_CHILD"));
}

TEST(RCResourceLookup, StringPlaceholders) {
    const RCResource script("STRINGTABLE\nBEGIN\n"
                            "    S_MIXED \"{0}-{1}-{}\"\n"
                            "    S_POSITIONAL \"{} and {}\"\n"
                            "    S_REPEAT \"{0}{0} {2}\"\n"
                            "    S_NESTED \"<{0}>\"\n"
                            "END\n");
    // The numbered placeholders do not advance the counter of the plain ones: {} still takes the
    // first argument, 3, after {0} and {1} are filled.
    EXPECT_EQ(script.string("S_MIXED", {3, 7}), "3-7-3");
    EXPECT_EQ(script.string("S_POSITIONAL", {"a", "b"}), "a and b");
    // A placeholder without a matching argument stays in the text.
    EXPECT_EQ(script.string("S_REPEAT", {"x"}), "xx {2}");
    // Filling works on text that already holds earlier arguments: "<{0}>" becomes "<{1}>" and then
    // "<filled>". An argument containing braces can therefore be expanded itself.
    EXPECT_EQ(script.string("S_NESTED", {"{1}", "filled"}), "<filled>");
    // An unknown id stands in for its own text, and the arguments are filled into it as usual.
    EXPECT_EQ(script.string("S_MISSING"), "S_MISSING");
    EXPECT_EQ(script.string("MISSING {0}", {std::int64_t{-42}}), "MISSING -42");
}

TEST(RCResourceLookup, MenuTitles) {
    // A mnemonic in parentheses goes away with its parentheses, a lone ampersand is dropped and a
    // doubled one becomes a single one. Without an ampersand, "(F)" is removed only if it is a
    // capital at the end of the label, before "..." or before the tab of a shortcut.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"VPN の管理(&M)...", "VPN の管理..."},
        {"&Manage VPNs...", "Manage VPNs..."},
        {"Save && Quit", "Save & Quit"},
        {"接続(&あ)", "接続"},
        {"&Open...\tCtrl+O", "Open...\tCtrl+O"},
        {"Find(F)...", "Find..."},
        {"Find(F)\tF3", "Find\tF3"},
        {"Mode(F)", "Mode"},
        {"Mode(F) x", "Mode(F) x"},
        {"lower(f)", "lower(f)"},
    };
    for (const auto& [caption, title] : cases) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(RCResource::menuTitle(caption), title);
    }
}

TEST(RCResourceText, TrimAndLinesUseUnicodeSpacesButNotCarriageReturns) {
    EXPECT_EQ(RCResource::trim("\t\u3000 x y\u00a0 "), "x y");
    EXPECT_EQ(RCResource::trim("x\r"), "x\r");
    // A lone carriage return neither ends a line nor trims away, so "END\r" is no END.
    const RCResource crlf("STRINGTABLE\r\nBEGIN\r\n S_A \"a\"\r\nEND\r\nS_B \"b\"");
    // A carriage return with a line feed does end a line, so END closes the table and S_B falls
    // outside it.
    EXPECT_EQ(crlf.strings.size(), 1u);
    const RCResource lone("STRINGTABLE\nBEGIN\n S_A \"a\"\nEND\r \n\"x\"\n S_B \"b\"\nEND\n");
    // "END\r" is read as an id with "x" as its text on the next line. The table stays open for
    // S_B, which makes three strings.
    EXPECT_EQ(lone.strings.size(), 3u);
    EXPECT_EQ(lone.string("END\r"), "x");
}

TEST(RCResourceText, MalformedUTF8IsReplaced) {
    std::size_t replacements = 0;
    EXPECT_EQ(RCResource::decodeUTF8("ok \xE3\x81\x82", replacements), "ok \xE3\x81\x82");
    EXPECT_EQ(replacements, 0u);
    // The literal is cut into pieces because b and c are hexadecimal digits and would otherwise
    // extend the escapes before them. The cut-off sequence E3 81 gives one replacement, while C0
    // AF, an overlong form, gives one for each byte.
    EXPECT_EQ(RCResource::decodeUTF8("a\xFF"
                                     "b\xE3\x81"
                                     "c\xC0\xAF",
                                     replacements),
              "a\uFFFD"
              "b\uFFFD"
              "c\uFFFD\uFFFD");
    // One for FF, one for the cut-off sequence and two for the overlong pair.
    EXPECT_EQ(replacements, 4u);
}

TEST(RCResourceLoading, ScriptFileThenCompiledTemplates) {
    ResourceFolder folder;
    // The file defines one name that is also compiled in and one that is not, and leaves the body
    // of own_dlg one END short.
    test::writeFile(folder / "qarvo.en-US.rc",
                    "netentry_dlg DIALOGEX 0, 0, 1, 1\nCAPTION \"file\"\nBEGIN\nEND\n"
                    "own_dlg DIALOGEX 0, 0, 5, 6\nBEGIN\n"
                    "STRINGTABLE\nBEGIN\n IDS_X \"x\"\nEND\n");
    const RCResource script;
    EXPECT_FALSE(script.loadProblem());
    // The compiled-in template wins over the one of the same name in the file, so neither the
    // caption "file" nor the width 1 remains.
    EXPECT_EQ(script.dialogs.at("netentry_dlg").caption, "Phonebook Entry");
    EXPECT_EQ(script.dialogs.at("netentry_dlg").width, 262);
    // The dialog left open at the end of the file does not swallow the compiled-in templates.
    EXPECT_TRUE(script.dialogs.contains("own_dlg"));
    EXPECT_TRUE(script.dialogs.contains("hset_vpn_dlg"));
    // Five compiled-in templates plus own_dlg. netentry_dlg is in both sources and counts once.
    EXPECT_EQ(script.dialogs.size(), 6u);
    EXPECT_EQ(RCResource::resourceURL("toolbar1.bmp"), folder / "toolbar1.bmp");
}

TEST(RCResourceLoading, DamagedOrMissingFilesAreReportedNotFatal) {
    ResourceFolder folder;
    {
        const RCResource missing;
        // The assertion guards the dereference below, since loadProblem is empty after a good
        // load.
        ASSERT_TRUE(missing.loadProblem());
        EXPECT_NE(missing.loadProblem()->find("cannot be read"), std::string::npos);
        // Without a script file the compiled-in templates are still there.
        EXPECT_EQ(missing.dialogs.size(), 5u);
    }
    test::writeFile(folder / "qarvo.en-US.rc", "STRINGTABLE\nBEGIN\n IDS_X \"bad \xFF byte\"\nEND\n");
    const RCResource damaged;
    ASSERT_TRUE(damaged.loadProblem());
    EXPECT_NE(damaged.loadProblem()->find("1 invalid byte"), std::string::npos);
    // The rest of the file is used as usual; only the invalid byte is replaced.
    EXPECT_EQ(damaged.string("IDS_X"), "bad \uFFFD byte");
}

TEST(RCResourceLoading, StartupCheckFallsBackToTheOtherLanguageThenFails) {
    ResourceFolder folder;
    test::writeFile(folder / "other.rc", "ja_only_dlg DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n"
                                         "STRINGTABLE\nBEGIN\n IDS_A \"other a\"\n IDS_B \"other b\"\nEND\n");
    // Not const, because verify can add to the script what it finds in the other file.
    RCResource script("own_dlg DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\nSTRINGTABLE\nBEGIN\n IDS_A \"own a\"\nEND\n");
    EXPECT_TRUE(script.verify({"own_dlg"}, {}, {"IDS_A"}, folder / "other.rc").empty());

    const auto problems =
        script.verify({"own_dlg", "ja_only_dlg"}, {}, {"IDS_A", "IDS_B"}, folder / "other.rc");
    // The template found only in the other file is reported, yet the check does not throw.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("ja_only_dlg"), std::string::npos);
    // A string the script already has is not overwritten by the other file; only the missing IDS_B
    // is taken from it.
    EXPECT_EQ(script.string("IDS_A"), "own a");
    EXPECT_EQ(script.string("IDS_B"), "other b");

    // A name in neither script is the one case here that throws. The exact message is compared, so
    // rewording it means changing this test.
    try {
        script.verify({"nowhere_dlg"}, {}, {}, folder / "other.rc");
        FAIL() << "a template missing from both scripts must stop the start";
    } catch (const RCResourceError& error) {
        EXPECT_STREQ(error.what(), "rc にダイアログ nowhere_dlg がありません");
    }
}
