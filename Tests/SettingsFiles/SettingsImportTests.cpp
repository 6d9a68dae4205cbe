/*
 * Runs settings text and files through the import and checks the values, the questions for a
 * master password, the error kinds and the clearing of Windows paths. Input comes from exportIni
 * or is written by hand, then goes to importSettings or importSettingsFrom. Prompt plays the user
 * and records each attempt, so a test can check the result and also whether a question was asked.
 * failureOf turns a thrown SettingsIOError into its kind for comparison.
 */
#include "SettingsFileSamples.h"
#include "SettingsFiles/SettingsIO.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::SettingsIO;

namespace {

std::string protectedFile(const std::string& master) {
    Options options;
    options.userMailAdrs = "protected@example.org";
    return exportIni(
        {}, HostSetting(), options, [](const HostSetting&) { return std::string(); }, master, false, 0);
}

// Answers the attempts in turn; none after the last answer.
struct Prompt {
    // Attempt numbers start at 0 and index this list: with two answers, attempt 2 gets nullopt,
    // which the import takes as giving up.
    std::vector<std::optional<std::string>> answers;
    std::vector<int> attempts{};
    // The closure keeps a pointer to this Prompt, so the Prompt must outlive the import that uses
    // it.
    MasterPasswordPrompt closure() {
        return [this](int attempt) -> std::optional<std::string> {
            attempts.push_back(attempt);
            return static_cast<std::size_t>(attempt) < answers.size() ? answers[attempt] : std::nullopt;
        };
    }
};

SettingsIOError::Kind failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const SettingsIOError& error) {
        return error.kind();
    }
    // The value returned below only completes the function; the test has failed by then, even if
    // that kind is the expected one.
    ADD_FAILURE() << "no error";
    return SettingsIOError::Kind::unreadable;
}

} // namespace

TEST(SettingsImport, AsksForTheMasterPasswordOnlyWhileItIsWrong) {
    Prompt none;
    std::string accepted = "kept";
    EXPECT_EQ(importSettings(protectedFile(""), false, none.closure(), accepted).options.userMailAdrs,
              "protected@example.org");
    EXPECT_TRUE(none.attempts.empty());
    EXPECT_EQ(accepted, "kept");

    Prompt retry{{"wrong", "right"}};
    EXPECT_EQ(importSettings(protectedFile("right"), false, retry.closure(), accepted).options.userMailAdrs,
              "protected@example.org");
    EXPECT_EQ(retry.attempts, (std::vector<int>{0, 1}));
    EXPECT_EQ(accepted, "right");

    // Three wrong answers use up attempts 0 to 2; attempt 3 gets nullopt and ends the import as
    // cancelled. accepted still held "right" from the import before, so the empty text shows that
    // cancelling clears it.
    Prompt giveUp{{"a", "b", "c"}};
    EXPECT_EQ(failureOf([&] { importSettings(protectedFile("right"), false, giveUp.closure(), accepted); }),
              SettingsIOError::Kind::cancelled);
    EXPECT_EQ(giveUp.attempts, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(accepted, "");

    // A check value of 39 letters is malformed; it leads to no question and to no error.
    Prompt malformed;
    EXPECT_NO_THROW(importSettings("[Qarvo]\nCredentialCheck1=" + std::string(39, 'A') + "\n", false,
                                   malformed.closure()));
    EXPECT_TRUE(malformed.attempts.empty());
}

TEST(SettingsImport, RejectsWhatIsNoSettingsFile) {
    Prompt prompt;
    EXPECT_EQ(failureOf([&] { importSettings("# text\n[Other]\nA=1\n", false, prompt.closure()); }),
              SettingsIOError::Kind::notQarvoSettings);
    // The root section alone is not enough: with no value in it the text is refused like a foreign
    // file.
    EXPECT_EQ(failureOf([&] { importSettings("[Qarvo]\n", false, prompt.closure()); }),
              SettingsIOError::Kind::notQarvoSettings);
    test::TempDir dir;
    EXPECT_EQ(failureOf([&] { importSettingsFrom(dir / "missing.ini", false, prompt.closure()); }),
              SettingsIOError::Kind::unreadable);
    EXPECT_EQ(failureOf([&] { importSettingsFrom(dir.path(), false, prompt.closure()); }),
              SettingsIOError::Kind::unreadable);
    EXPECT_STREQ(SettingsIOError(SettingsIOError::Kind::cancelled).what(),
                 "Master password entry was cancelled.");

    // A registry export's root key matches in any letter case.
    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\TOLVEK\\QARVO]\r\n"
        "\"Version\"=dword:00000001\r\n";
    EXPECT_EQ(importSettings(reg, false, prompt.closure()).version, 1);
}

TEST(SettingsImport, DropsWindowsPathsAndViewers) {
    // A folder is cleared if it starts with an ASCII drive letter and a colon, or with two
    // backslashes. A digit before the colon, a full-width letter or a backslash further in does
    // not qualify.
    const std::vector<std::pair<std::string, bool>> folders = {
        {"C:", true},     {"c:\\data", true},   {"\\\\server\\share", true},
        {"1:\\x", false}, {"/Users/me", false}, {"rel\\path", false},
        {"", false},      {"ｃ:", false},
    };
    // The rule for viewers is wider: a backslash inside the command, the name notepad or the
    // ending .exe also clears it, here in mixed and upper case.
    const std::vector<std::pair<std::string, bool>> viewers = {
        {"NotePad", true},        {"C:\\tools\\edit", true}, {"EDIT.EXE", true}, {"vi\\x", true},
        {"/usr/bin/less", false}, {"emacs -nw", false},      {"d:vi", true},
    };
    for (const auto& [folder, cleared] : folders) {
        ImportedSettings settings;
        HostSetting host;
        host.localInitDir = folder;
        settings.nodes = {HostNode::group("g", {HostNode::host(host)})};
        settings.defaultSetting.localInitDir = folder;
        settings.options.history = {host};
        settings.options.defaultLocalPath = folder;
        dropWindowsLocalPaths(settings);
        const std::string expected = cleared ? "" : folder;
        EXPECT_EQ(settings.nodes[0].asGroup()->children[0].asHost()->localInitDir, expected) << folder;
        EXPECT_EQ(settings.defaultSetting.localInitDir, expected);
        EXPECT_EQ(settings.options.history[0].localInitDir, expected);
        EXPECT_EQ(settings.options.defaultLocalPath, expected);
    }
    ImportedSettings settings;
    for (const auto& [viewer, cleared] : viewers)
        settings.options.viewerName.push_back(viewer);
    dropWindowsLocalPaths(settings);
    // New options already hold three viewers, so the samples start at index 3. A cleared viewer
    // stays as an empty text instead of being removed, so the later ones keep their positions.
    ASSERT_EQ(settings.options.viewerName.size(), 3 + viewers.size());
    for (std::size_t i = 0; i < viewers.size(); ++i)
        EXPECT_EQ(settings.options.viewerName[3 + i], viewers[i].second ? "" : viewers[i].first);

    // Without the rule the file's paths stay.
    HostSetting host;
    host.localInitDir = "C:\\x";
    const std::string data = exportIni(
        {HostNode::host(host)}, HostSetting(), Options(), [](const HostSetting&) { return std::string(); },
        "", false, 0);
    Prompt prompt;
    EXPECT_EQ(importSettings(data, false, prompt.closure()).nodes[0].asHost()->localInitDir, "C:\\x");
    EXPECT_EQ(importSettings(data, true, prompt.closure()).nodes[0].asHost()->localInitDir, "");
}

TEST(SettingsImport, TextThatIsNoSettingsFileIsReportedAsSuch) {
    Prompt prompt;
    const std::string texts[] = {
        "Dear user,\nthis is a letter.\n",
        "key=value\nother=1\n",
        "README\n\n[section]\nname=x\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&] { importSettings(text, false, prompt.closure()); }),
                  SettingsIOError::Kind::notQarvoSettings);
    }
    EXPECT_TRUE(prompt.attempts.empty());
}

namespace {

// A settings file whose groups nest `levels` deep, each group holding the next.
std::string nestedGroups(int levels) {
    // Bit 15 of Set marks a group and the lower bits give the level. With levels = 2 the keys are
    // Host0 with 32768, Host1 with 32769 and the host Host2 with 2, so SetNum is 3. Version 1989
    // needs no encrypt-all values.
    std::string text = "[Qarvo]\nVersion=1989\n[Qarvo\\Options]\nSetNum=" + std::to_string(levels + 1) + "\n";
    for (int level = 0; level < levels; ++level)
        text += "[Qarvo\\Options\\Host" + std::to_string(level) + "]\nSet=" + std::to_string(0x8000 | level) +
                "\nHostName=g" + std::to_string(level) + "\n";
    text += "[Qarvo\\Options\\Host" + std::to_string(levels) + "]\nSet=" + std::to_string(levels) +
            "\nHostName=deepest\n";
    return text;
}

} // namespace

TEST(SettingsImport, GroupsNestedDeeperThanTheLimitAreRefused) {
    Prompt prompt;
    const ImportedSettings deepest =
        importSettings(nestedGroups(HostNode::maxDepth), false, prompt.closure());
    const HostNode* node = &deepest.nodes.at(0);
    // The groups take levels 0 to maxDepth - 1, so maxDepth steps down end at the host, which lies
    // on the last level allowed.
    for (int level = 0; level < HostNode::maxDepth; ++level)
        node = &node->asGroup()->children.at(0);
    EXPECT_EQ(node->asHost()->hostName, "deepest");
    // The largest depth the file's levels can name is refused at once, with a message that says why.
    for (const int levels : {HostNode::maxDepth + 1, 0x7FFE}) {
        // 0x7FFE puts the host on level 32766, which leaves bit 15 clear, so the last key is not
        // read as a group.
        SCOPED_TRACE(levels);
        EXPECT_EQ(failureOf([&] { importSettings(nestedGroups(levels), false, prompt.closure()); }),
                  SettingsIOError::Kind::tooDeep);
    }
    EXPECT_NE(std::string(SettingsIOError(SettingsIOError::Kind::tooDeep).what()).find("128"),
              std::string::npos);
}

TEST(SettingsImport, NulCharactersAreDroppedFromValues) {
    Prompt prompt;
    // \00 in the file stands for a NUL byte. It is taken out and the text after it kept, so a
    // leading one does not leave the address empty.
    const ImportedSettings settings =
        importSettings("[Qarvo]\nVersion=1989\n[Qarvo\\Options]\nSetNum=1\nUserMail=a\\00b@example.org\n"
                       "[Qarvo\\Options\\Host0]\nSet=0\nHostName=na\\00me\nHostAdrs=\\00ftp.example.com\n",
                       false, prompt.closure());
    EXPECT_EQ(settings.options.userMailAdrs, "ab@example.org");
    EXPECT_EQ(settings.nodes.at(0).asHost()->hostName, "name");
    EXPECT_EQ(settings.nodes.at(0).asHost()->hostAdrs, "ftp.example.com");
}
