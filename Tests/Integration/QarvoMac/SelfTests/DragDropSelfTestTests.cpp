// The drag-and-drop self-test run by the real program against a real FTP server: every check
// passes, the server and the temporary folder are left clean, and both pictures show the window.
#include "ModeProgram.h"
#include "ProftpdServer.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

TEST(DragDropSelfTest, EndsOKAgainstProftpdAndPicturesTheWindow) {
    test::TempHome home;
    const test::NormalLaunch launch = test::normalLaunch(home);
    ASSERT_TRUE(launch.canConnect && launch.canTransfer) << "the connect and transfer commands are built";
    test::ProftpdServer server({"DefaultRoot ~"});
    const std::filesystem::path result = home.path() / "dnd.txt";
    const test::ModeRunResult run =
        test::runMode(home,
                      {{"QARVO_DND_TEST", result.string()},
                       {"QARVO_DND_TEST_FTP", "127.0.0.1:" + std::to_string(server.port()) + ":" +
                                                  server.user + ":" + server.password},
                       {"TMPDIR", home.path().string()}},
                      std::chrono::seconds(240));
    std::cout << "drag-and-drop self-test: " << run.elapsed.count() << " ms\n";
    const std::string text = test::readFile(result);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(text.find("NG "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("OK ホストの試験用ファイルを消した []\nEND\n")) << text;
    for (const char* suffix : {".busy.png", ".path.png"})
        EXPECT_EQ(test::pictureProblem(result.string() + suffix, launch.windowSize), "");
    // Nothing of the run is left: no sample folder, no test file on the server.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ("dnd-" + std::to_string(run.pid))));
    EXPECT_TRUE(std::filesystem::is_empty(server.root()));
}

} // namespace
} // namespace qarvo
