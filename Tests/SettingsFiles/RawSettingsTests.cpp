/*
 * Checks the settings tree both ways: INI text parsed into sections of raw lines, values written
 * back as text, and the registry form with its typed values. Reading tests parse text into a Tree
 * and ask it for a ConfigKey; writing tests start from an empty RawSettings and look at the lines
 * stored there. A read picks the first line with the wanted name, undoes the escapes and, when
 * scrambling is on, passes the bytes through the cipher. Keys work on the settings and cipher they
 * were given, so a later change of a flag affects the next read.
 */
#include "SettingsFiles/ConfigKey.h"
#include "SettingsFiles/SettingsStrings.h"

#include <gtest/gtest.h>

using namespace qarvo;

namespace {

// Keeps the parsed settings and the cipher together because a ConfigKey works on both. A key from
// key() must not outlive its Tree.
struct Tree {
    explicit Tree(std::string_view text) : raw(RawSettings::parseIni(text)) {}
    ConfigKey key(const std::string& path) { return ConfigKey(path, raw, cipher); }
    RawSettings raw;
    SettingsCipher cipher;
};

} // namespace

TEST(RawSettings, ParsesSectionsLinesAndCommentsByteForByte) {
    Tree tree("\xEF\xBB\xBF"
              "top=1\n"
              "# comment\n"
              " #x=1\r\n"
              ";x=2\r\n"
              "\r\n"
              "[abc\n"
              "a=1\r\r\n"
              "[a]b\n"
              "v=2\n"
              "[]\n"
              "e=3\n"
              "[empty]\n"
              "[abc]\n"
              "b=4\n"
              "bad=\xFF\n");
    const auto& ini = tree.raw.ini();
    // Lines before the first header belong to Qarvo, and the byte order mark is gone from the
    // first of them. A # counts as a comment in the first column alone, so " #x=1" stays, and so
    // does the line with a semicolon.
    EXPECT_EQ(ini.at("Qarvo"), (std::vector<std::string>{"top=1", " #x=1", ";x=2"}));
    // One CR goes with the line feed and the second stays in the value. The header without a
    // closing bracket opens the same section that the later [abc] adds to, and the invalid byte
    // 0xFF turns into U+FFFD.
    EXPECT_EQ(ini.at("abc"), (std::vector<std::string>{"a=1\r", "b=4", "bad=\xEF\xBF\xBD"}));
    // Text after the closing bracket of a header is ignored.
    EXPECT_EQ(ini.at("a"), (std::vector<std::string>{"v=2"}));
    EXPECT_EQ(ini.at(""), (std::vector<std::string>{"e=3"}));
    // A header with no lines below it creates no section. Section names in INI text are
    // case-sensitive.
    EXPECT_FALSE(tree.raw.hasKey("empty"));
    EXPECT_TRUE(tree.raw.hasKey("abc"));
    EXPECT_FALSE(tree.raw.hasKey("ABC"));
}

TEST(RawSettings, SerializesSortedSectionsWithCRLF) {
    RawSettings raw;
    SettingsCipher cipher;
    ConfigKey(R"(Qarvo\Host2)", raw, cipher).writeInt("Set", 0);
    ConfigKey(R"(Qarvo\Host10)", raw, cipher).writeInt("Set", 1);
    // Writing a name twice appends a second line instead of replacing the first, so both Version
    // lines appear in the output.
    ConfigKey("Qarvo", raw, cipher).writeInt("Version", 5700);
    ConfigKey("Qarvo", raw, cipher).writeInt("Version", -1);
    // Sections come out in byte order, not in the order of writing or by number: Host10 precedes
    // Host2 because '1' sorts before '2'.
    EXPECT_EQ(raw.serializeIni(), RawSettings::headerComment +
                                      "\r\n\r\n[Qarvo]\r\nVersion=5700\r\nVersion=-1\r\n"
                                      "\r\n[Qarvo\\Host10]\r\nSet=1\r\n"
                                      "\r\n[Qarvo\\Host2]\r\nSet=0\r\n");
    EXPECT_EQ(RawSettings::headerComment.size(), 54u);
    // The header comment ends with one line break, and a section brings the blank line in front of
    // it, so an empty tree has no blank line at its end.
    EXPECT_EQ(RawSettings().serializeIni(), RawSettings::headerComment + "\r\n");
    // The writer's own output parses back to the same tree.
    EXPECT_EQ(RawSettings::parseIni(raw.serializeIni()).ini(), raw.ini());
}

TEST(ConfigKey, ReadsTheFirstMatchingNonEmptyLine) {
    Tree tree("[K]\nPort=21\nPort=22\nport=23\nEmpty=\nName==x\nSpaced =1\nNum=  -12abc\nPlus=+\nWord=abc\n"
              "Max=4294967295\nWrap=4294967296\nHuge=99999999999\n");
    auto key = tree.key("K");
    // The first of two equal names wins, giving 21 and not 22. Names differ by case, so "port" is
    // a separate entry.
    EXPECT_EQ(key.readInt("Port"), 21);
    EXPECT_EQ(key.rawLine("port"), "23");
    EXPECT_FALSE(key.readInt("Empty"));
    EXPECT_FALSE(key.readBytes("Empty"));
    EXPECT_FALSE(key.readStringList("Empty"));
    // The name ends at the first equals sign, which leaves the second one in the value. The space
    // in "Spaced =1" is part of the name, so asking for "Spaced" finds nothing.
    EXPECT_EQ(key.rawLine("Name"), "=x");
    EXPECT_FALSE(key.rawLine("Spaced"));
    EXPECT_FALSE(key.readInt("Missing"));
    EXPECT_FALSE(tree.key("Other").readInt("Port"));
    // Blanks before the number are skipped and parsing stops at the first character that is no
    // digit, so "  -12abc" gives -12 and text without digits gives 0. Results are kept in 32 bits:
    // 4294967295 reads as -1 and 4294967296 as 0.
    const std::vector<std::pair<std::string, std::int32_t>> numbers = {
        {"Num", -12}, {"Plus", 0}, {"Word", 0}, {"Max", -1}, {"Wrap", 0}, {"Huge", 1410065407}};
    for (const auto& [name, value] : numbers)
        EXPECT_EQ(key.readInt(name), value) << name;
    EXPECT_EQ(SettingsIO::parseDecimal(" \t-"), 0);
}

TEST(ConfigKey, EscapesRoundTripAndMalformedEscapesStandForThemselves) {
    Tree tree("[K]\nAB=\\41\\42\nLower=\\4a\nDouble=\\\\41\nTrailing=ab\\\nList=a\\00b\\00\\00c\\00\n"
              "Str=abc\\00\\00\nFirst0=\\00a\n");
    auto key = tree.key("K");
    EXPECT_EQ(key.readBytes("AB"), bytesOf("AB"));
    // An escape needs upper-case hexadecimal digits, so \4a stays as three characters.
    EXPECT_EQ(key.readBytes("Lower"), bytesOf("\\4a"));
    // A doubled backslash stands for one, and the 41 after it is then plain text, not an escape
    // for "A".
    EXPECT_EQ(key.readBytes("Double"), bytesOf("\\41"));
    EXPECT_EQ(key.readBytes("Trailing"), bytesOf("ab\\"));
    EXPECT_EQ(key.readString("Str"), bytesOf("abc"));
    // Zero bytes separate the strings, and the empty string between "b" and "c" is dropped.
    EXPECT_EQ(key.readStringList("List"), (std::vector<std::string>{"a", "b", "c"}));
    // A zero as the very first byte makes the list empty, even with text after it.
    EXPECT_EQ(key.readStringList("First0"), std::vector<std::string>{});

    RawSettings raw;
    ConfigKey out("K", raw, tree.cipher);
    // The backslash is doubled on writing; stored singly, this value would read back as "A".
    out.writeBytes("Slash", bytesOf("\\41"));
    out.writeBytes("Controls", {0x0A, 0x0D, 0x7F, 0x80});
    out.writeStringList("List", {"a", "b"});
    out.writeStringList("None", {});
    out.writeBytes("Blank", {});
    EXPECT_EQ(raw.ini().at("K"), (std::vector<std::string>{"Slash=\\\\41", "Controls=\\0A\\0D\\7F\\80",
                                                           "List=a\\00b\\00", "None=\\00", "Blank="}));
    EXPECT_EQ(out.readBytes("Slash"), bytesOf("\\41"));
    EXPECT_EQ(out.readBytes("Controls"), (Bytes{0x0A, 0x0D, 0x7F, 0x80}));
    EXPECT_FALSE(out.readBytes("Blank")); // an empty value reads as missing
    // An empty list is written as one NUL, which reads as present and empty.
    EXPECT_EQ(out.readStringList("None"), std::vector<std::string>{});
}

TEST(ConfigKey, OldFilesTakeByteValuesAsCodePage932) {
    Tree tree("[K]\nA=\\82\\A0\nAscii=abc\n");
    EXPECT_EQ(tree.key("K").readBytes("A"), (Bytes{0x82, 0xA0}));
    // With the flag on, the unescaped bytes 82 A0 are taken as code page 932 and come back as
    // UTF-8. Before that they came back unchanged.
    tree.raw.iniSJIS = true;
    EXPECT_EQ(tree.key("K").readBytes("A"), bytesOf("あ"));
    EXPECT_EQ(tree.key("K").readBytes("Ascii"), bytesOf("abc"));
    EXPECT_EQ(SettingsIO::decodeSettingString(std::string("\x93\xFA\x96\x7B")), "日本");
    EXPECT_EQ(SettingsIO::decodeSettingString(std::string("ok\xFF")), "ok\xEF\xBF\xBD");
}

TEST(ConfigKey, ScrambledStringsAndListsRoundTripThroughTheCipher) {
    RawSettings raw;
    SettingsCipher cipher;
    cipher.setMasterPassword("m");
    cipher.encryptSettings = true;
    ConfigKey key(R"(Qarvo\EncryptedOptions)", raw, cipher);
    key.writeStringList("NoTrn", {"*.bak", "日本"});
    Bytes text = bytesOf("user@example.com");
    // writeBytes stores what it is given, while writeStringList scrambles by itself. The bytes are
    // therefore scrambled here, with the same key and value name the read will use.
    cipher.scrambleValue(key.keyName(), "UserMail", text, SettingsCipher::ScrambleMode::string);
    key.writeBytes("UserMail", text);
    // The password is encoded first and scrambled second, so the read has to unscramble before it
    // decodes.
    key.writeBytes("Pass", [&] {
        Bytes stored = bytesOf(cipher.encodePassword("s3cret"));
        cipher.scrambleValue(key.keyName(), "Pass", stored, SettingsCipher::ScrambleMode::string);
        return stored;
    }());
    EXPECT_EQ(raw.ini().at(key.keyName())[0].find("*.bak"), std::string::npos);
    EXPECT_EQ(key.readStringList("NoTrn"), (std::vector<std::string>{"*.bak", "日本"}));
    EXPECT_EQ(key.readString("UserMail"), bytesOf("user@example.com"));
    EXPECT_EQ(key.readDecryptedString("Pass"), "s3cret");
    // With scrambling off, the same key returns the stored bytes as they are, which shows that
    // they were scrambled.
    cipher.encryptSettings = false;
    EXPECT_NE(key.readString("UserMail"), bytesOf("user@example.com"));
}

TEST(ConfigKey, RegistryFormReadsTypedValuesByLowerCaseNames) {
    RawSettings raw(true);
    // The map is filled directly, so keys and names go in as lower case, the form in which lookups
    // search.
    raw.reg()["qarvo\\options"]["port"] = std::uint32_t{0xFFFFFFFF};
    raw.reg()["qarvo\\options"]["bytes4"] = Bytes{0x01, 0x02, 0x00, 0x80};
    raw.reg()["qarvo\\options"]["bytes3"] = Bytes{0x01, 0x02, 0x03};
    raw.reg()["qarvo\\options"]["empty"] = Bytes{};
    raw.reg()["qarvo\\options"]["sjis"] = Bytes{0x82, 0xA0};
    raw.iniSJIS = true; // applies to INI text only
    SettingsCipher cipher;
    ConfigKey key(R"(Qarvo\Options)", raw, cipher);
    EXPECT_TRUE(raw.hasKey(R"(QARVO\Options)"));
    EXPECT_EQ(key.readInt("Port"), -1);
    // Four bytes also read as an integer, lowest byte first: 01 02 00 80 gives 0x80000201. Three
    // bytes do not, and an integer does not read as bytes.
    EXPECT_EQ(key.readInt("Bytes4"), static_cast<std::int32_t>(0x80000201u));
    EXPECT_FALSE(key.readInt("Bytes3"));
    EXPECT_FALSE(key.readBytes("Port"));
    // An empty registry value is present and empty, unlike an empty INI value, which reads as
    // missing.
    EXPECT_EQ(key.readBytes("EMPTY"), Bytes{});
    EXPECT_EQ(key.readBytes("sjis"), (Bytes{0x82, 0xA0}));
    EXPECT_FALSE(key.rawLine("port"));
    ASSERT_TRUE(ConfigKey("Qarvo", raw, cipher).subKey("OPTIONS"));
    EXPECT_FALSE(ConfigKey("Qarvo", raw, cipher).subKey("Other"));
}
