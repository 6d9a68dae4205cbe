#include "Settings/Options.h"
#include "Settings/RecordDecodeError.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace qarvo {
namespace {

Options decode(const char* text) {
    return Options::fromJson(json::parse(text));
}

TEST(Options, EmptyObjectGivesDefaults) {
    Options decoded = decode("{}");
    EXPECT_TRUE(decoded == Options());
    EXPECT_EQ(decoded.timeOut, 90);
    EXPECT_EQ(decoded.asciiExt.size(), 24u);
    EXPECT_EQ(decoded.winPosX, -2147483648LL);
    EXPECT_EQ(Options().toJson().size(), 94u);
}

TEST(Options, MistypedFieldsKeepOnlyTheirOwnDefaults) {
    Options decoded = decode(R"({
        "timeOut": "30", "saveTimeStamp": 0, "asciiExt": ["*.c", 5], "fileHist": 7,
        "listFontSize": 12, "filterStr": "*.c", "remoteTabWidth": [1, "2"], "localTabWidth": [10, 20],
        "fwallType": 42, "winPosX": 3.0, "history": [{}, 5], "notAField": true})");
    Options expected;
    expected.fileHist = 7;
    expected.listFontSize = 12;
    expected.filterStr = "*.c";
    expected.localTabWidth = {10, 20};
    expected.fwallType = 42;
    expected.winPosX = 3;
    EXPECT_TRUE(decoded == expected);
    EXPECT_EQ(decoded.timeOut, 90);
    EXPECT_TRUE(decoded.saveTimeStamp);
    EXPECT_EQ(decoded.asciiExt, Options().asciiExt);
    EXPECT_TRUE(decoded.history.empty());
}

TEST(Options, SingleValuesAsTheyStand) {
    EXPECT_EQ(decode(R"({"timeOut": null})").timeOut, 90);
    EXPECT_EQ(decode(R"({"timeOut": 30})").timeOut, 30);
    EXPECT_EQ(decode(R"({"timeOut": -5})").timeOut, -5);
    EXPECT_TRUE(decode(R"({"asciiExt": []})").asciiExt.empty());
    Options withHistory = decode(R"({"history": [{"hostAdrs": "a", "port": "x"}, {"hostAdrs": "b"}]})");
    ASSERT_EQ(withHistory.history.size(), 2u);
    EXPECT_EQ(withHistory.history[0].hostAdrs, "a");
    EXPECT_EQ(withHistory.history[0].port, 21);
}

TEST(Options, NonObjectFailsToDecode) {
    EXPECT_THROW(decode("[]"), RecordDecodeError);
    EXPECT_THROW(decode("\"text\""), RecordDecodeError);
}

TEST(Options, EveryFieldSurvivesEncodeAndDecode) {
    Options o;
    o.userMailAdrs = "me@example.org";
    o.transMode = "I";
    o.asciiExt = {"*.c"};
    o.listFontSize = 11.5;
    o.viewerName = {"/usr/bin/gedit", "", "vim"};
    o.fwallPass = "secret";
    HostSetting entry;
    entry.hostAdrs = "h";
    entry.bookMark = {"/x"};
    o.history = {entry, HostSetting()};
    o.remoteTabWidth = {1, 2, 3};
    o.mirrorDlgSize = {640, 480};
    o.sortSave = true;
    o.winPosX = -1;
    Options decoded = Options::fromJson(json::parse(o.toJson().dump()));
    EXPECT_TRUE(decoded == o);
    EXPECT_FALSE(decoded == Options());
}

TEST(Options, IsAsciiUsesThePatternList) {
    Options o;
    EXPECT_TRUE(o.isAscii("index.HTML"));
    EXPECT_TRUE(o.isAscii(".htaccess"));
    EXPECT_FALSE(o.isAscii("photo.jpg"));
    o.asciiExt.clear();
    EXPECT_FALSE(o.isAscii("a.txt"));
    EXPECT_FALSE(o.isAscii(""));
}

} // namespace
} // namespace qarvo
