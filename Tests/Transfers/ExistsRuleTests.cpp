// What downloads and uploads do with files that already stand at their destination: the modes
// decided by sizes and dates, the question and its answers, and the upload walk that finds them.
#include "TempDir.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/ExistsRule.h"
#include "Transfers/LocalFileStamp.h"
#include "Transfers/UploadRequest.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Mode = TransPacket::Mode;
using Command = TransPacket::Command;
using Date = TransPacket::Date;

namespace {

Date at(std::int64_t seconds) {
    return Date(std::chrono::seconds(seconds));
}

// Answers every question with the same mode and records what was asked.
struct Answerer {
    // Left empty, the question is answered with nullopt, which checkExistence takes as a cancel.
    // So `answers = {}` both forgets the earlier questions and arms a cancel until a new answer is
    // set.
    std::optional<ExistsRule::Answer> answer;
    std::vector<ExistsRule::Question> asked;
    ExistsRule::Ask ask() {
        // Captures this, so the Answerer must outlive the returned callback. Assigning `answers =
        // {}` between runs keeps the same object.
        return [this](const ExistsRule::Question& q) -> std::optional<ExistsRule::Answer> {
            asked.push_back(q);
            if (!answer) return std::nullopt;
            auto a = *answer;
            // An empty path in the prepared answer keeps the destination offered in the question;
            // a filled one redirects the file.
            if (a.path.empty()) a.path = q.path;
            return a;
        };
    }
};

} // namespace

TEST(ExistsRule, LargerAndNewerDecideBySizeAndDate) {
    // Cuts the timestamp to midnight UTC: 1,700,000,000 % 86400 is 80000, which leaves
    // 1,699,920,000. Offsets added to it then read as times of day: 36940 is 10 h, 15 min and 40
    // s.
    const std::int64_t day = 1'700'000'000 - 1'700'000'000 % 86400;
    // existing and source are sizes in bytes; a source of -1 does not count as larger. granularity
    // is the step in seconds to which both dates are cut before they are compared: with 60, 36959
    // and 36900 both fall to 36900 and the file is ignored, while 36960 starts the next minute and
    // wins over 36959. A missing source date is not newer, but a missing existing date loses even
    // to a source date before 1970.
    struct Case {
        Mode mode;
        std::int64_t existing, source;
        std::optional<Date> sourceDate, existingDate;
        int granularity;
        Mode result;
    } cases[] = {
        {Mode::larger, 100, 100, {}, {}, 60, Mode::ignore},
        {Mode::larger, 100, 101, {}, {}, 60, Mode::overwrite},
        {Mode::larger, 100, -1, {}, {}, 60, Mode::ignore},
        // 10:15:40 against 10:15:05: the same minute, newer only to the second.
        {Mode::newer, 0, 0, at(day + 36940), at(day + 36905), 60, Mode::ignore},
        {Mode::newer, 0, 0, at(day + 36940), at(day + 36905), 1, Mode::overwrite},
        {Mode::newer, 0, 0, at(day + 36959), at(day + 36900), 60, Mode::ignore},
        {Mode::newer, 0, 0, at(day + 36960), at(day + 36959), 60, Mode::overwrite},
        {Mode::newer, 0, 0, std::nullopt, at(0), 1, Mode::ignore},
        {Mode::newer, 0, 0, at(-30), std::nullopt, 60, Mode::overwrite},
        {Mode::newer, 0, 0, at(-61), at(-60), 60, Mode::ignore},
        {Mode::resume, 5, 9, {}, {}, 60, Mode::resume},
        {Mode::unique, 5, 9, {}, {}, 60, Mode::unique},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.existing << "/" << c.source);
        // The order of the arguments swaps halfway: the existing size comes before the source
        // size, but the source date before the existing date. Each pair shares one type, so a
        // mix-up compiles.
        EXPECT_EQ(
            ExistsRule::resolve(c.mode, c.existing, c.source, c.sourceDate, c.existingDate, c.granularity),
            c.result);
    }
    EXPECT_EQ(TransPacket::savedMode(7), Mode::overwrite);
    EXPECT_EQ(TransPacket::savedMode(-1), Mode::overwrite);
    EXPECT_EQ(TransPacket::savedMode(6), Mode::larger);
}

TEST(ExistsRule, DownloadAsksUntilAnAnswerForAllAndCancelDropsTheRequest) {
    TempDir dir;
    for (const char* name : {"a.bin", "b.txt", "c.bin", "empty.bin"})
        writeFile(dir / name, name[0] == 'e' ? "" : "12345");
    auto retr = [&](const char* name, bool ascii = false) {
        return TransPacket{.command = Command::retr,
                           .remote = std::string("/") + name,
                           .local = dir / name,
                           .ascii = ascii,
                           .size = 9};
    };
    // The folder step takes index 0 and is not asked about, and new.bin has a free destination, so
    // question and packet numbers differ: question 0 is packets[1], question 2 (c.bin) is
    // packets[4].
    std::vector<TransPacket> packets{{.command = Command::mkdLocal, .local = dir / "sub"},
                                     retr("a.bin"),
                                     retr("b.txt", true),
                                     retr("new.bin"),
                                     retr("c.bin"),
                                     retr("empty.bin")};
    Options options;
    // With a callback present, the saved mode is just the preset offered in the question, here 2
    // for resume, and not yet the decision.
    options.existMode = 2;
    Answerer answers;
    answers.answer = ExistsRule::Answer{Mode::resume, false, ""};
    auto outcome = DownloadRequest::checkExistence(packets, options, answers.ask());
    ASSERT_EQ(answers.asked.size(), 4u);
    EXPECT_EQ(answers.asked[0].mode, Mode::resume);
    EXPECT_TRUE(answers.asked[0].resumeEnabled);
    EXPECT_FALSE(answers.asked[1].resumeEnabled); // ASCII
    EXPECT_FALSE(answers.asked[3].resumeEnabled); // empty
    ASSERT_EQ(outcome.packets.size(), 6u);
    EXPECT_EQ(outcome.packets[1].mode, Mode::resume);
    EXPECT_EQ(outcome.packets[1].existSize, 5);
    EXPECT_EQ(outcome.packets[3].mode, Mode::overwrite); // nothing there, no question

    // "All": asked once, the rest take the answer; ignore drops and names the files.
    answers = {};
    answers.answer = ExistsRule::Answer{Mode::ignore, true, ""};
    outcome = DownloadRequest::checkExistence(packets, options, answers.ask());
    EXPECT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(outcome.skipped, (std::vector<std::string>{"a.bin", "b.txt", "c.bin", "empty.bin"}));
    EXPECT_EQ(outcome.packets.size(), 2u);

    // An edited path is where the file goes.
    answers = {};
    answers.answer = ExistsRule::Answer{Mode::overwrite, true, (dir / "renamed.bin").string()};
    outcome = DownloadRequest::checkExistence({retr("a.bin")}, options, answers.ask());
    EXPECT_EQ(outcome.packets.at(0).local, dir / "renamed.bin");

    // Cancel: nothing at all, not even the folder.
    answers = {};
    // No answer is set, so the first question, the one for a.bin, returns nullopt. The folder step
    // stands before it in the list and has to be dropped as well.
    outcome = DownloadRequest::checkExistence(packets, options, answers.ask());
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.packets.empty());

    // Without the exists rules existing files are overwritten unasked.
    options.recvMode = 0;
    // The empty answer doubles as a check: a question would have cancelled the request and left no
    // packets instead of six.
    answers = {};
    outcome = DownloadRequest::checkExistence(packets, options, answers.ask());
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(outcome.packets.size(), 6u);
}

TEST(ExistsRule, DownloadNewerComparesTheLocalFilesDate) {
    TempDir dir;
    writeFile(dir / "f", "x");
    const std::int64_t local = 1'700'000'145; // second 45 of a minute
    ASSERT_TRUE(LocalFileStamp::setModificationTime(dir / "f", at(local)));
    Options options;
    options.existMode = 1;
    // Local second 45 plus 10 is second 55 of the same minute: not newer by the minute, but newer
    // by the second. Plus 20 is second 5 of the next minute, so it is newer even with both dates
    // cut.
    for (auto [remote, seconds, fetched] :
         {std::tuple{local + 10, false, false}, std::tuple{local + 10, true, true},
          std::tuple{local + 20, false, true}}) {
        options.dispTimeSeconds = seconds;
        // Without a callback the saved mode decides by itself, here 1 for newer.
        const auto outcome = DownloadRequest::checkExistence(
            {{.command = Command::retr, .remote = "/f", .local = dir / "f", .size = 1, .time = at(remote)}},
            options, nullptr);
        EXPECT_EQ(outcome.packets.size(), fetched ? 1u : 0u) << remote - local << " s later";
    }
}

TEST(ExistsRule, UploadLooksAtEveryListedFileOfTheTargetFolder) {
    auto listed = [](const std::string& name, std::int64_t size, bool folder = false) {
        FileItem item;
        item.name = name;
        item.size = size;
        item.isDirectory = folder;
        item.date = at(1'700'000'000);
        return item;
    };
    // A target folder can be in one of three states: listed with its contents, named in unknown,
    // or in neither, like /new below, which counts as holding no files yet.
    const UploadRequest::Listings listings{
        .listed = {{"/site", {listed("index.html", 100), listed("css", -1, true), listed("nosize.bin", -1)}},
                   {"/", {listed("top.txt", 3)}}},
        .unknown = {"/unread"}};
    auto stor = [](const std::string& remote, std::int64_t size) {
        return TransPacket{.command = Command::stor,
                           .remote = remote,
                           .local = "/l" + remote,
                           .size = size,
                           .time = at(1'700'000'030)};
    };
    const std::vector<TransPacket> packets{
        stor("/site/index.html", 150), stor("/site/css", 5), stor("/site/nosize.bin", 5),
        stor("/site/INDEX.HTML", 5),   stor("/new/x", 5),    stor("/top.txt", 3),
        stor("/unread/y", 5)};
    Options options;
    options.upExistMode = 6;
    Answerer answers;
    // The answer `larger` is worked out per file and does not stay in the packet: 150 against 100
    // gives overwrite, 3 against 3 drops top.txt, and the two files whose size on the server is
    // not known are kept. Seven packets less one leave six.
    answers.answer = ExistsRule::Answer{Mode::larger, false, ""};
    const auto outcome = UploadRequest::checkExistence(packets, listings, options, answers.ask());
    // A folder of the same name, another case and a folder known to be new are no existing
    // files; a file into a folder that could not be read may exist, so it is asked about.
    ASSERT_EQ(answers.asked.size(), 4u);
    EXPECT_EQ(answers.asked[0].path, "/site/index.html");
    EXPECT_EQ(answers.asked[0].mode, Mode::larger);
    EXPECT_FALSE(answers.asked[1].resumeEnabled); // no size listed
    EXPECT_EQ(answers.asked[2].path, "/top.txt");
    EXPECT_EQ(answers.asked[3].path, "/unread/y");
    EXPECT_FALSE(answers.asked[3].resumeEnabled);
    EXPECT_EQ(outcome.skipped, (std::vector<std::string>{"top.txt"}));
    ASSERT_EQ(outcome.packets.size(), 6u);
    EXPECT_EQ(outcome.packets[0].mode, Mode::overwrite);
    EXPECT_EQ(outcome.packets[0].existSize, 100);
    EXPECT_EQ(outcome.packets[2].existSize, 0);
    // `newer` at the minute: a local file 30 s later in the same minute is not newer.
    options.upExistMode = 1;
    const auto newer = UploadRequest::checkExistence({stor("/top.txt", 3)}, listings, options, nullptr);
    EXPECT_TRUE(newer.packets.empty());
    // A local name with the JIS wave dash is the file the server lists with the CP932 form.
    const UploadRequest::Listings tilde{.listed = {{"/site", {listed("memo\uFF5E.txt", 3)}}}};
    // Both dates fall in the same minute, so `newer` drops the file once the two names are
    // matched. Without the match it would count as a new file and stay in the list.
    const auto folded =
        UploadRequest::checkExistence({stor("/site/memo\u301C.txt", 3)}, tilde, options, nullptr);
    EXPECT_TRUE(folded.packets.empty());
}

TEST(UploadWalk, FoldersBeforeContentsInCodePointOrderWithPermissions) {
    TempDir dir;
    writeFile(dir / "site/index.html", "<p>");
    writeFile(dir / "site/css/style.css", "p{}");
    writeFile(dir / "site/run.cgi", "#!");
    writeFile(dir / "site/B.txt", "b");
    writeFile(dir / "site/.hidden", "h");
    fs::create_directory_symlink(dir / "site", dir / "site/loop");
    fs::create_symlink(dir / "site/B.txt", dir / "site/link.txt");
    UploadRequest::Walk walk;
    // The list holds pairs of pattern and permission, read from the front: run.cgi matches both
    // patterns and takes 755 from the first.
    walk.options.defAttrList = {"*.cgi", "755", "*", "644"};
    walk.options.folderAttr = true;
    walk.options.folderAttrNum = 755;
    walk.options.dispIgnoreHide = true;
    // Mode 2 turns the remote names to upper case from the dropped folder down; the given target
    // /pub and the local paths keep their case.
    walk.options.fnameCnv = 2;
    std::vector<std::string> lines;
    walk.log = [&](const std::string& line) { lines.push_back(line); };
    std::vector<std::string> targets;
    const auto packets = UploadRequest::walk(
        UploadRequest::choose({DroppedItems::named("site", true)}, dir.path(), walk.options), "/pub", walk,
        targets);
    struct Expected {
        Command command;
        std::string remote;
        std::optional<int> attr;
    };
    // A mkdRemote has to precede the files inside its folder, since they are stored into it.
    // Siblings follow by code point with files and folders mixed, so B.txt stands before css, and
    // css with its contents before index.html. The hidden file and the folder link have no packet.
    const std::vector<Expected> expected{
        {Command::mkdRemote, "/pub/SITE", 0755},       {Command::stor, "/pub/SITE/B.TXT", 0644},
        {Command::mkdRemote, "/pub/SITE/CSS", 0755},   {Command::stor, "/pub/SITE/CSS/STYLE.CSS", 0644},
        {Command::stor, "/pub/SITE/INDEX.HTML", 0644}, {Command::stor, "/pub/SITE/LINK.TXT", 0644},
        {Command::stor, "/pub/SITE/RUN.CGI", 0755},
    };
    ASSERT_EQ(packets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].remote);
        EXPECT_EQ(packets[i].command, expected[i].command);
        EXPECT_EQ(packets[i].remote, expected[i].remote);
        EXPECT_EQ(packets[i].attr, expected[i].attr);
    }
    EXPECT_EQ(packets[1].local, dir / "site/B.txt");
    EXPECT_EQ(packets[1].size, 1);
    EXPECT_TRUE(packets[1].time.has_value());
    EXPECT_EQ(packets[5].size, 1); // the link's file
    EXPECT_EQ(targets, (std::vector<std::string>{"/pub/SITE", "/pub/SITE/CSS"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Folder link skipped: " + (dir / "site/loop").string()}));
}

TEST(UploadWalk, PermissionRules) {
    const std::vector<std::string> list{"*.cgi", "755", "*", "644"};
    // The results are octal permissions written in decimal: 0755 is 7*64 + 5*8 + 5 = 493, and 0644
    // is 6*64 + 4*8 + 4 = 420.
    EXPECT_EQ(UploadRequest::defaultAttribute("run.cgi", list), 493);
    EXPECT_EQ(UploadRequest::defaultAttribute("page.html", list), 420);
    // A matching pattern with an empty permission ends the search without an attribute; run.cgi
    // does not fall through to the 644 of "*".
    EXPECT_EQ(UploadRequest::defaultAttribute("run.cgi", {"*.cgi", "", "*", "644"}), std::nullopt);
    // The last pattern has no permission beside it, so the incomplete pair gives nothing although
    // "*" would match x.
    EXPECT_EQ(UploadRequest::defaultAttribute("x", {"*.cgi", "755", "*"}), std::nullopt);
    Options options;
    options.folderAttr = true;
    options.folderAttrNum = 755;
    EXPECT_EQ(UploadRequest::folderAttribute(options), 493);
    options.folderAttrNum = 789;
    EXPECT_EQ(UploadRequest::folderAttribute(options), std::nullopt);
    options.folderAttr = false;
    options.folderAttrNum = 755;
    EXPECT_EQ(UploadRequest::folderAttribute(options), std::nullopt);
}
