// The drag-and-drop self-test run by the real program against a real FTP server. On an X screen,
// where remote rows are dragged out as an X Direct Save promise, every check passes: the promised
// files arrive through the drag data's own promise, and the server and the temporary folder are
// left clean. Off screen (as under Wayland) a drag out offers no file promise: the self-test says
// so with the types it found instead of passing the check, and nothing arrives; its pictures show
// the window.
#include "ModeProgram.h"
#include "ProftpdServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qarvo {
namespace {

class DragDropSelfTestRun : public ::testing::Test {
protected:
    test::ModeRunResult run(std::map<std::string, std::string> variables,
                            std::vector<std::string> around = {}) {
        variables.insert({{"QARVO_DND_TEST", result.string()},
                          {"QARVO_DND_TEST_FTP", "127.0.0.1:" + std::to_string(server.port()) + ":" +
                                                     server.user + ":" + server.password},
                          {"TMPDIR", home.path().string()}});
        const test::ModeRunResult ran = test::runMode(home, variables, std::chrono::seconds(240), around);
        std::cout << "drag-and-drop self-test: " << ran.elapsed.count() << " ms\n";
        return ran;
    }

    // The sample folders the run left in its temporary folder (the home, as TMPDIR says).
    std::vector<std::string> leftSamples() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            if (entry.path().filename().string().starts_with("qarvo-dnd-"))
                left.push_back(entry.path().filename().string());
        return left;
    }

    test::TempHome home;
    test::ProftpdServer server{{"DefaultRoot ~"}};
    const std::filesystem::path result = home.path() / "dnd.txt";
};

TEST_F(DragDropSelfTestRun, OnAnXScreenEndsOKWithTheFilesOfThePromise) {
    const test::ModeRunResult ran =
        // Qt's X platform trips ASan's strict string checks in libxkbcommon (see Tests/CMakeLists.txt).
        run({{"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", "detect_leaks=0:strict_string_checks=0"}},
            {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"});
    const std::string text = test::readFile(result);
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_EQ(text.find("NG "), std::string::npos) << text;
    EXPECT_NE(text.find("OK ホストの一覧からのドラッグはファイルの約束 (types=["), std::string::npos) << text;
    EXPECT_NE(text.find("XdndDirectSave0"), std::string::npos) << text;
    EXPECT_NE(text.find("OK フォルダを Finder へ落とすと中身ごとダウンロード"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("OK ホストの試験用ファイルを消した []\nEND\n")) << text;
    // Nothing of the run is left: no sample folder, no test file on the server.
    EXPECT_EQ(leftSamples(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(server.root()));
}

TEST_F(DragDropSelfTestRun, OffScreenTheDragOutIsNoPromiseAndThePicturesShowTheWindow) {
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    const test::ModeRunResult ran = run({});
    const std::string text = test::readFile(result);
    EXPECT_NE(ran.exitCode, 0) << ran.output;
    EXPECT_NE(text.find("NG ホストの一覧からのドラッグはファイルの約束 (types=[\""), std::string::npos)
        << text;
    EXPECT_EQ(text.find("XdndDirectSave0"), std::string::npos) << text;
    EXPECT_NE(text.find("NG ファイルを Finder へ落とすとダウンロード"), std::string::npos) << text;
    EXPECT_NE(text.find("OK ファイルがアップロードされた"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("OK ホストの試験用ファイルを消した []\nEND\n")) << text;
    for (const char* suffix : {".busy.png", ".path.png"})
        EXPECT_EQ(test::pictureProblem(result.string() + suffix, launch.windowSize), "");
    EXPECT_EQ(leftSamples(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(server.root()));
}

} // namespace
} // namespace qarvo
