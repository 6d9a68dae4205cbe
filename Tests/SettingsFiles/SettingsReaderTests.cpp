/*
 * Reads small settings texts of different versions and checks how missing, odd and out-of-range
 * values come out. The texts go through read, which fails the test if a master password is asked
 * for; failureOf reports the error kind and hostAt picks a top-level host. From version 1990 on,
 * EncryptAll is checked against its detector, so texts of those versions carry a detector made by
 * stored, while older ones do without.
 */
#include "SettingsFiles/SettingsIO.h"
#include "SettingsFiles/SettingsValues.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

// Files without a check value open without a question.
ImportedSettings read(const std::string& text) {
    return importSettings(text, false, [](int) -> std::optional<std::string> {
        ADD_FAILURE() << "asked for a master password";
        return std::nullopt;
    });
}

SettingsIOError::Kind failureOf(const std::string& text) {
    try {
        read(text);
    } catch (const SettingsIOError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return SettingsIOError::Kind::unreadable;
}

// The stored password form of the text under the built-in master password.
std::string stored(const std::string& text) {
    // A file without a check value is read with the same empty master password, so the reader can
    // decode what this makes.
    SettingsCipher cipher;
    cipher.setMasterPassword("");
    return cipher.encodePassword(text);
}

const HostSetting& hostAt(const ImportedSettings& settings, std::size_t index) {
    // The node must be a host, as the pointer is not tested here. The reference points into
    // settings, which must outlive it.
    return *settings.nodes.at(index).asHost();
}

} // namespace

TEST(SettingsReader, VersionDecidesWhetherEncryptAllIsVerified) {
    // No version: read as current, so the missing encrypt-all values must match, and do not.
    EXPECT_EQ(failureOf("[Qarvo]\nX=1\n[Qarvo\\Options]\nUserMail=a@b\n"),
              SettingsIOError::Kind::corruptSettings);
    // The same with a malformed check value is read without the verification.
    EXPECT_EQ(read("[Qarvo]\nCredentialCheck=short\n[Qarvo\\Options]\nUserMail=a@b\n").options.userMailAdrs,
              "a@b");
    // A version that is no number reads as 0: an old file.
    const ImportedSettings old =
        read("[Qarvo]\nVersion=abc\n[Qarvo\\Options]\nSetNum=1\n[Qarvo\\Options\\Host0]\n"
             "HostName=\\93\\FA\\96\\7B\n");
    // Version 0 selects the oldest rules: the name's bytes are read in code page 932, where 93 FA
    // 96 7B is 日本, and the flags that the file lacks come out false.
    EXPECT_EQ(old.version, 0);
    EXPECT_EQ(hostAt(old, 0).hostName, "日本");
    EXPECT_FALSE(hostAt(old, 0).pasv);
    EXPECT_FALSE(hostAt(old, 0).listCmdOnly);
    EXPECT_EQ(hostAt(old, 0).nameKanjiCode, KanjiCode::sjis);
    // Below 1990 nothing is verified, whatever EncryptAll says.
    const ImportedSettings v1989 =
        read("[Qarvo]\nVersion=1989\nEncryptAll=1\n[Qarvo\\Options]\nUserMail=x@y\n");
    EXPECT_EQ(v1989.options.userMailAdrs, "x@y");
    // EncryptAll=1 is not followed either: the address is read as plain text and the option stays
    // off.
    EXPECT_FALSE(v1989.options.encryptAllSettings);
}

TEST(SettingsReader, EncryptAllReadsTheScrambledKeys) {
    // The detector holds the given digit in the stored password form, so "1" agrees with
    // EncryptAll=1 and "0" contradicts it.
    const auto file = [](const std::string& detector, bool withEncryptedKey) {
        RawSettings raw;
        SettingsCipher cipher;
        cipher.setMasterPassword("");
        ConfigKey root("Qarvo", raw, cipher);
        // The root values are written before encryptSettings goes on, since the reader needs them
        // in the clear to learn that the rest is scrambled.
        root.writeInt("Version", 1990);
        root.writeInt("EncryptAll", 1);
        root.writeBytes("EncryptAllDetector", bytesOf(stored(detector)));
        cipher.encryptSettings = true;
        ConfigKey options(withEncryptedKey ? R"(Qarvo\EncryptedOptions)" : R"(Qarvo\Options)", raw, cipher);
        writeTextValue(options, "UserMail", "scrambled@example.com");
        writeIntValue(options, "Tout", 42);
        return raw.serializeIni();
    };
    const ImportedSettings settings = read(file("1", true));
    EXPECT_TRUE(settings.options.encryptAllSettings);
    EXPECT_EQ(settings.options.userMailAdrs, "scrambled@example.com");
    EXPECT_EQ(settings.options.timeOut, 42);
    EXPECT_EQ(failureOf(file("0", true)), SettingsIOError::Kind::corruptSettings);

    // The scrambled values now lie under the plain Options key, while EncryptAll=1 makes the
    // reader look under EncryptedOptions. It finds nothing there and returns defaults without an
    // error, with no password entry even for the default host.
    const ImportedSettings missing = read(file("1", false));
    EXPECT_TRUE(missing.options.encryptAllSettings);
    EXPECT_EQ(missing.options.userMailAdrs, Options().userMailAdrs);
    EXPECT_TRUE(missing.nodes.empty());
    EXPECT_EQ(missing.passwords.size(), 0u);
}

TEST(SettingsReader, HostValuesMapOutOfRangeNumbers) {
    // Keys without a Set value become hosts at the top level, so node index and key number agree
    // below.
    const ImportedSettings settings =
        read("[Qarvo]\nVersion=5700\nEncryptAll=0\nEncryptAllDetector=" + stored("0") +
             "\n[Qarvo\\Options]\nSetNum=6\n"
             "[Qarvo\\Options\\Host0]\nAnonymous=2\nLast=2\nType=9\nKanji=8\n"
             "[Qarvo\\Options\\Host1]\nType=-1\nKanji=-2\nErrNotify=1\nErrMode=3\n"
             "[Qarvo\\Options\\Host2]\nErrNotify=0\nErrMode=0\nSort=\\FF\\01\n"
             "[Qarvo\\Options\\Host3]\nErrNotify=0\nErrMode=1\nType=2\nKanji=5\n"
             "[Qarvo\\Options\\Host4]\nErrNotify=0\n"
             "[Qarvo\\Options\\Host5]\nSet=32768\n");
    ASSERT_EQ(settings.nodes.size(), 6u);
    // The two flags differ: 2 reads as false for Anonymous but as true for Last. Types 9 and -1
    // and codes 8 and -2 are out of range and fall back to a fixed value.
    EXPECT_FALSE(hostAt(settings, 0).anonymous);
    EXPECT_TRUE(hostAt(settings, 0).lastDir);
    EXPECT_EQ(hostAt(settings, 0).hostType, HostType::auto_);
    EXPECT_EQ(hostAt(settings, 0).kanjiCode, KanjiCode::noConversion);
    EXPECT_EQ(hostAt(settings, 1).hostType, HostType::auto_);
    EXPECT_EQ(hostAt(settings, 1).kanjiCode, KanjiCode::noConversion);
    // ErrNotify=1 gives mode 0 in spite of ErrMode=3. With ErrNotify=0, ErrMode 0 gives mode 1 and
    // ErrMode 1 gives mode 0; a missing ErrMode, as in Host4, acts like 0.
    EXPECT_EQ(hostAt(settings, 1).transferErrorMode, 0);
    EXPECT_EQ(hostAt(settings, 2).transferErrorMode, 1);
    // The first byte of Sort, FF, is 255 for remote folders, and the second is 1 for remote files.
    // The local folder order is not in them and keeps its default.
    EXPECT_EQ(hostAt(settings, 2).sortRemoteDir, 255);
    EXPECT_EQ(hostAt(settings, 2).sortRemoteFile, 1);
    EXPECT_EQ(hostAt(settings, 2).sortLocalDir, HostSetting().sortLocalDir);
    EXPECT_EQ(hostAt(settings, 3).transferErrorMode, 0);
    EXPECT_EQ(hostAt(settings, 3).hostType, HostType::vms);
    EXPECT_EQ(hostAt(settings, 3).kanjiCode, KanjiCode::utf8n);
    EXPECT_EQ(hostAt(settings, 4).transferErrorMode, 1);
    EXPECT_TRUE(settings.nodes[5].asGroup());
}

TEST(SettingsReader, OlderVersionsAdaptTheirValues) {
    const std::string body =
        "[Qarvo\\Options]\nSetNum=1\nAscii=txt;htm;;html\nHistNum=5\n"
        "[Qarvo\\Options\\DefaultHost]\nKanji=5\nThreadCount=3\n[Qarvo\\Options\\Host0]\nSet=0\n";
    const ImportedSettings v1982 = read("[Qarvo]\nVersion=1982\n" + body);
    // The same number changes its meaning with the version: Kanji=5 is utf8bom in 1982 and utf8n
    // in 1990.
    EXPECT_EQ(v1982.defaultSetting.kanjiCode, KanjiCode::utf8bom);
    EXPECT_FALSE(v1982.defaultSetting.reuseCmdSkt);
    // txt;htm;;html gives three patterns: the empty part is dropped and the others get "*." in
    // front. Version 1982 has 19 more added that are not in the file; version 1990 keeps just the
    // three.
    EXPECT_EQ(v1982.options.asciiExt.size(), 3u + 19);
    EXPECT_EQ(v1982.options.asciiExt.front(), "*.txt");
    EXPECT_EQ(v1982.options.asciiExt.back(), "*.htaccess");
    EXPECT_EQ(hostAt(v1982, 0).nameKanjiCode, HostSetting().nameKanjiCode);

    const ImportedSettings v1990 =
        read("[Qarvo]\nVersion=1990\nEncryptAll=0\nEncryptAllDetector=" + stored("0") + "\n" + body +
             "LocalColm=\\C8\\00\\00\\00\n");
    EXPECT_EQ(v1990.defaultSetting.kanjiCode, KanjiCode::utf8n);
    EXPECT_TRUE(v1990.defaultSetting.reuseCmdSkt);
    EXPECT_EQ(v1990.options.asciiExt, (std::vector<std::string>{"*.txt", "*.htm", "*.html"}));
    EXPECT_EQ(v1990.options.localTabWidth, Options().localTabWidth);

    // A registry export of version 1979: code page 932 rules, no verification of encrypt-all.
    const std::string reg =
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo]\r\n\"Version\"=dword:000007bb\r\n"
        "\"EncryptAll\"=dword:00000001\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo\\Options]\r\n"
        "\"SetNum\"=dword:00000001\r\n[HKEY_CURRENT_USER\\Software\\Tolvek\\Qarvo\\Options\\Host0]\r\n"
        "\"HostName\"=\"old\"\r\n";
    // The dword 7bb is hexadecimal for 1979.
    const ImportedSettings v1979 = read(reg);
    EXPECT_EQ(v1979.version, 1979);
    ASSERT_EQ(v1979.nodes.size(), 1u);
    EXPECT_EQ(hostAt(v1979, 0).nameKanjiCode, KanjiCode::sjis);
    EXPECT_EQ(hostAt(v1979, 0).hostName, "old");
    EXPECT_FALSE(v1979.options.encryptAllSettings);
}

TEST(SettingsReader, OptionValuesWordsAndFonts) {
    // Each \00 is one byte, so 24 of them make six words of four bytes.
    std::string sixZeroWords;
    for (int i = 0; i < 24; ++i)
        sixZeroWords += "\\00";
    const std::string head = "[Qarvo]\nVersion=5700\nEncryptAll=0\nEncryptAllDetector=" + stored("0") + "\n";
    const ImportedSettings settings = read(head +
                                           "[Qarvo\\Options]\nLocalColm=\\C8\\00\\00\\00\\64\\00\\00\\00\n"
                                           "RemoteColm=" +
                                           sixZeroWords +
                                           "\n"
                                           "Hdlg=\\01\\00\\00\\00\\02\\00\\00\\00\\03\\00\\00\\00\n"
                                           "ListFont=-16 0 0 0 400 0 0 0 1 0 0 0 0 Osaka Mono\nTrType=88\n"
                                           "FwallDel=0\nAsciiFile=a\\00\nAscii=txt\nViewer3=x\n");
    // The words are little-endian: C8 00 00 00 is 200 and 64 00 00 00 is 100. Only two are
    // present, so the last widths keep their defaults, 60 and 37. Widths that are all zero are
    // ignored as a whole, and so is the third word of Hdlg.
    EXPECT_EQ(settings.options.localTabWidth, (std::vector<std::int64_t>{200, 100, 60, 37}));
    EXPECT_EQ(settings.options.remoteTabWidth, Options().remoteTabWidth);
    EXPECT_EQ(settings.options.hostDlgSize, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(settings.options.listFontName, "Osaka Mono");
    // The height of 16 pixels gives 16 * 72 / 96 = 12 points.
    EXPECT_EQ(settings.options.listFontSize, 12.0);
    // TrType and FwallDel hold character codes: 88 is X, while 0 is no usable delimiter and gives
    // @.
    EXPECT_EQ(settings.options.transMode, "X");
    EXPECT_EQ(settings.options.fwallDelimiter, "@");
    // AsciiFile takes precedence over Ascii. Viewer3 counts from 1 and so fills index 2.
    EXPECT_EQ(settings.options.asciiExt, std::vector<std::string>{"a"});
    EXPECT_EQ(settings.options.viewerName[2], "x");

    const ImportedSettings plain =
        read(head + "[Qarvo\\Options]\nListFont=Osaka\nTrType=65\nFwallDel=55357\n");
    // A text without the leading numbers is kept as it stands but yields no font name.
    EXPECT_EQ(plain.options.listLogFont, "Osaka");
    EXPECT_EQ(plain.options.listFontName, "");
    EXPECT_EQ(plain.options.transMode, "A");
    EXPECT_EQ(plain.options.fwallDelimiter, "@"); // a surrogate is no character
}

TEST(SettingsReader, HistoryHostsAndTheirPasswords) {
    const std::string head = "[Qarvo]\nVersion=5700\nEncryptAll=0\nEncryptAllDetector=" + stored("0") + "\n";
    const std::string options =
        "[Qarvo\\Options]\nUserMail=me@example.org\nPath=/data\nSavedHist=3\nSetNum=3\n";
    const std::string keys = "[Qarvo\\Options\\History0]\nHostAdrs=h0\nPassword=" + stored("p0") +
                             "\n[Qarvo\\Options\\History2]\nHostAdrs=h2\n"
                             "[Qarvo\\Options\\DefaultHost]\nHostName=Base\nPassword=" +
                             stored("base") +
                             "\n[Qarvo\\Options\\Host0]\nHostAdrs=a\n"
                             "[Qarvo\\Options\\Host1]\nAnonymous=1\n"
                             "[Qarvo\\Options\\Host2]\nSet=32768\nHostName=G\n"
                             "[Qarvo\\Options\\Host5]\nHostAdrs=ignored\n";
    const ImportedSettings settings = read(head + options + keys);
    // SavedHist=3 covers History0 to History2. History1 does not exist and leaves no gap, so h2
    // moves up to index 1.
    ASSERT_EQ(settings.options.history.size(), 2u);
    EXPECT_EQ(settings.options.history[1].hostAdrs, "h2");
    EXPECT_EQ(settings.options.history[0].localInitDir, "/data");
    EXPECT_EQ(settings.passwords.at(settings.options.history[0].id), "p0");
    EXPECT_EQ(settings.passwords.at(settings.options.history[1].id), "");
    EXPECT_EQ(settings.defaultSetting.localInitDir, "/data");
    // SetNum=3 admits Host0 to Host2; Host5 exists but lies past the count.
    ASSERT_EQ(settings.nodes.size(), 3u);
    // Host0 lacks a name and a password and takes both from the default host, yet it has an id of
    // its own, because passwords are stored by id. The anonymous Host1 gets the user's mail
    // address instead of the inherited password.
    EXPECT_EQ(hostAt(settings, 0).hostName, "Base");
    EXPECT_EQ(settings.passwords.at(hostAt(settings, 0).id), "base");
    EXPECT_EQ(settings.passwords.at(hostAt(settings, 1).id), "me@example.org");
    EXPECT_NE(hostAt(settings, 0).id, settings.defaultSetting.id);
    EXPECT_EQ(settings.nodes[2].asGroup()->name, "G");
    EXPECT_EQ(settings.passwords.size(), 2u + 1 + 2); // no entry for the group
    EXPECT_EQ(settings.currentHost, 0);

    // HistNum has to come before keys, because an INI line belongs to the section above it and
    // keys opens new ones. It caps the history, and 0 empties it.
    const ImportedSettings one = read(head + options + "HistNum=1\n" + keys);
    EXPECT_EQ(one.options.history.size(), 1u);
    EXPECT_EQ(one.passwords.count(settings.options.history[0].id), 0u);
    EXPECT_TRUE(read(head + options + "HistNum=0\n" + keys).options.history.empty());
}

TEST(SettingsReader, HostileCountsCostOnlyTheKeysThatExist) {
    const std::string head = "[Qarvo]\nVersion=5700\nEncryptAll=0\nEncryptAllDetector=" + stored("0") + "\n";
    const auto start = std::chrono::steady_clock::now();
    const ImportedSettings settings =
        read(head + "[Qarvo\\Options]\nSavedHist=2147483647\nSetNum=2147483647\n"
                    "HistNum=9\n[Qarvo\\Options\\Host7]\nHostAdrs=b\n"
                    "[Qarvo\\Options\\Host07]\nHostAdrs=leading zero\n"
                    "[Qarvo\\Options\\Host2000000000]\nHostAdrs=far\n"
                    "[Qarvo\\Options\\History1]\nHostAdrs=h\n");
    // The bound is generous for a handful of keys, but not for trying over two billion numbers one
    // by one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Host07 is not taken for Host7 or for a host of its own. Number 2000000000 is still below
    // SetNum, so that host is read and comes after 7.
    ASSERT_EQ(settings.nodes.size(), 2u);
    EXPECT_EQ(hostAt(settings, 0).hostAdrs, "b");
    EXPECT_EQ(hostAt(settings, 1).hostAdrs, "far");
    EXPECT_EQ(settings.options.history.size(), 1u);
}
