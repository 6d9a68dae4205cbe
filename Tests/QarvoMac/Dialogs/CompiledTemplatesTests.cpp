#include "Dialogs/CompiledTemplates.h"
#include "Dialogs/RCResource.h"

#include <gtest/gtest.h>

using namespace qarvo;

namespace {

const RCResource::Control& controlWithId(const RCResource::Dialog& dialog, const std::string& id) {
    for (const auto& control : dialog.controls)
        if (control.id == id) return control;
    throw std::runtime_error("no control " + id);
}

} // namespace

TEST(CompiledTemplates, TextsAreExactInSizeLayoutAndOrder) {
    const std::string_view english = CompiledTemplates::english();
    const std::string_view japanese = CompiledTemplates::japanese();
    EXPECT_EQ(english.size(), 4161u);
    EXPECT_EQ(japanese.size(), 4548u);
    for (const std::string_view text : {english, japanese}) {
        EXPECT_TRUE(text.starts_with("hset_vpn_dlg DIALOGEX 0, 0, 207, 155\n"
                                     "STYLE DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION\n"
                                     "CAPTION \"VPN\"\n"
                                     "FONT 9, DIALOGFONT, 0, 0, 0x1\n"
                                     "BEGIN\n"
                                     "    CONTROL         \""));
        EXPECT_TRUE(text.ends_with("\nEND"));
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
        std::size_t previous = 0;
        for (const char* header :
             {"\n\nhset_tunnel_dlg DIALOGEX 0, 0, 207, 155\nSTYLE DS_SETFONT | WS_CHILD",
              "\n\nvpnreconnect_dlg DIALOGEX 0, 0, 159, 67\nSTYLE DS_SETFONT | DS_MODALFRAME",
              "\n\nnetmanage_dlg DIALOGEX 0, 0, 330, 170\n", "\n\nnetentry_dlg DIALOGEX 0, 0, 262, 196\n"}) {
            const std::size_t at = text.find(header);
            ASSERT_NE(at, std::string_view::npos) << header;
            EXPECT_GT(at, previous);
            previous = at;
        }
    }
    EXPECT_NE(english.find("\n    COMBOBOX        HSET_VPNENTRY,19,33,181,101,CBS_DROPDOWNLIST | CBS_SORT | "
                           "CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP\n"),
              std::string_view::npos);
    EXPECT_NE(english.find("\n    EDITTEXT        NET_PASS,88,97,167,12,ES_PASSWORD | ES_AUTOHSCROLL\n"),
              std::string_view::npos);
    EXPECT_NE(japanese.find("\n    CTEXT           \"よろしいですか？\",-1,7,30,145,8\n"),
              std::string_view::npos);
    EXPECT_NE(
        japanese.find("\n    CONTROL         \"\",NET_LIST,\"SysListView32\",LVS_REPORT | LVS_SINGLESEL | "
                      "WS_BORDER | WS_TABSTOP,7,7,245,156\n"),
        std::string_view::npos);
}

TEST(CompiledTemplates, ParsedCopiesDifferOnlyWhereTheLanguagesDo) {
    const RCResource english(CompiledTemplates::english());
    const RCResource japanese(CompiledTemplates::japanese());
    ASSERT_EQ(english.dialogs.size(), 5u);
    ASSERT_EQ(japanese.dialogs.size(), 5u);

    EXPECT_EQ(english.dialogs.at("vpnreconnect_dlg").controls.size(), 3u);
    EXPECT_EQ(japanese.dialogs.at("vpnreconnect_dlg").controls.size(), 4u);
    EXPECT_EQ(japanese.dialogs.at("vpnreconnect_dlg").controls[3].text, "よろしいですか？");
    EXPECT_EQ(english.dialogs.at("vpnreconnect_dlg").caption, "Qarvo");
    EXPECT_EQ(english.dialogs.at("netmanage_dlg").caption, "Phonebook Entries");
    EXPECT_EQ(japanese.dialogs.at("netmanage_dlg").caption, "電話帳エントリの管理");

    const auto& enVPN = english.dialogs.at("hset_vpn_dlg");
    const auto& jaVPN = japanese.dialogs.at("hset_vpn_dlg");
    EXPECT_EQ(controlWithId(enVPN, "HSET_VPN").w, 195);
    EXPECT_EQ(controlWithId(jaVPN, "HSET_VPN").w, 190);
    EXPECT_EQ(controlWithId(enVPN, "HSET_VPNDISCONNECT").w, 185);
    EXPECT_EQ(controlWithId(jaVPN, "HSET_VPNDISCONNECT").w, 181);
    EXPECT_EQ(controlWithId(jaVPN, "HSET_VPNMANAGE").text, "VPN の管理(&M)...");

    // Apart from those, both copies place the same controls in the same places.
    for (const auto& [name, dialog] : english.dialogs) {
        const auto& other = japanese.dialogs.at(name);
        EXPECT_EQ(dialog.width, other.width);
        EXPECT_EQ(dialog.height, other.height);
        for (std::size_t k = 0; k < dialog.controls.size(); ++k) {
            const auto& a = dialog.controls[k];
            const auto& b = other.controls[k];
            SCOPED_TRACE(name + " " + a.id);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.style, b.style);
            EXPECT_EQ(a.className, b.className);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.h, b.h);
            if (a.id != "HSET_VPN" && a.id != "HSET_VPNDISCONNECT") {
                EXPECT_EQ(a.w, b.w);
            }
        }
    }
    const auto& entry = english.dialogs.at("netentry_dlg");
    EXPECT_EQ(entry.controls.size(), 19u);
    EXPECT_TRUE(controlWithId(entry, "NET_SECRET").hasStyle("ES_PASSWORD"));
    EXPECT_FALSE(controlWithId(entry, "NET_USER").hasStyle("ES_PASSWORD"));
}
