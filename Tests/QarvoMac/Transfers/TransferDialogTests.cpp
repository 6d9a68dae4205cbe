// The progress panel of a transfer worker: what it shows for transfers and folder steps, the
// progress line and bar, the finished state, its buttons and where the panels of several workers
// stand.
#include "Dialogs/RCResource.h"
#include "QarvoMac/WindowPictures.h"
#include "Transfers/TransferDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace qarvo;
using Command = TransPacket::Command;

namespace {

int barValue(const TransferDialog& dialog) {
    return dialog.view()->control<QProgressBar>("TRANS_TIME_BAR")->value();
}

// Runs the events of a little more than one screen tick.
void settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 80)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(TransferDialog, TransfersShowPathsModeAndCodeFolderStepsOnlyTheirPath) {
    const RCResource& rc = RCResource::shared();
    TransferDialog dialog(0);
    RCDialogView* view = dialog.view();
    const TransPacket retr{.command = Command::retr,
                           .remote = "/pub/a.txt",
                           .local = "/tmp/a.txt",
                           .ascii = true,
                           .size = 5000000};
    dialog.update("(3)" + rc.string("IDS_MSGJPN086"), retr, KanjiCode::euc, true, true);
    EXPECT_EQ(view->text("TRANS_REMOTE"), "") << "what a panel is told waits for the next tick";
    settle();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "(3)" + rc.string("IDS_MSGJPN086"));
    EXPECT_EQ(view->text("TRANS_REMOTE"), "/pub/a.txt");
    EXPECT_EQ(view->text("TRANS_LOCAL"), "/tmp/a.txt");
    EXPECT_EQ(view->text("TRANS_MODE"), rc.string("IDS_MSGJPN120"));
    EXPECT_EQ(view->text("TRANS_KANJI"), rc.string("IDS_MSGJPN123"));
    EXPECT_TRUE(view->isEnabled("IDCANCEL"));

    // Many reports within one tick: the last one shows.
    for (std::int64_t done = 1024; done <= 1048576; done *= 2)
        dialog.formatProgress(done, 5000000, done, std::chrono::steady_clock::now());
    settle();
    EXPECT_EQ(view->text("TRANS_STATUS"), "1.0MB / 4.8MB ( 1.0MB/s )  0:03");
    EXPECT_EQ(barValue(dialog), 21);
    dialog.showFinished();
    dialog.flush();
    EXPECT_EQ(view->text("TRANS_STATUS"), rc.string("IDS_FINISHED"));
    EXPECT_EQ(barValue(dialog), 100);

    // A folder step: only its path, the bar back at 0 and no skipping.
    dialog.update("(2)" + rc.string("IDS_MSGJPN078"), {.command = Command::mkdLocal, .local = "/tmp/new"},
                  KanjiCode::noConversion, false, false);
    settle();
    EXPECT_EQ(view->text("TRANS_REMOTE"), "");
    EXPECT_EQ(view->text("TRANS_LOCAL"), "/tmp/new");
    EXPECT_EQ(view->text("TRANS_MODE"), "");
    EXPECT_EQ(view->text("TRANS_STATUS"), "");
    EXPECT_EQ(barValue(dialog), 0);
    EXPECT_FALSE(view->isEnabled("IDCANCEL"));
}

TEST(TransferDialog, ButtonsReachTheWorker) {
    TransferDialog dialog(1);
    std::vector<std::string> pressed;
    QObject::connect(&dialog, &TransferDialog::buttonPressed, &dialog,
                     [&](const std::string& id) { pressed.push_back(id); });
    for (const char* id : {"IDCANCEL", "TRANS_STOP_NEXT", "TRANS_STOP_ALL"})
        dialog.view()->control<QPushButton>(id)->click();
    EXPECT_EQ(pressed, (std::vector<std::string>{"IDCANCEL", "TRANS_STOP_NEXT", "TRANS_STOP_ALL"}));
}

TEST(TransferDialog, PanelsOfSeveralWorkersStandOneBelowTheOtherWithinTheScreen) {
    const QRect window(100, 50, 800, 600), low(100, 400, 800, 600), aside(-400, -300, 800, 600);
    const QSize panel(532, 230);
    const QRect large(0, 0, 2000, 2000), screen(0, 0, 1600, 1000), small(0, 0, 1280, 800),
        tiny(0, 24, 1000, 600);
    struct Case {
        QRect window, screen;
        int index, count;
        QPoint origin;
    } cases[] = {
        // Room enough: centred over the window, each one 234 lower.
        {window, large, 0, 4, {234, 235}},
        {window, large, 1, 4, {234, 469}},
        {window, large, 3, 4, {234, 937}},
        // Four are 932 tall: the stack moves up until its last panel ends at the screen's bottom,
        // and where that is not enough, starts at the top and overlaps by an even step.
        {window, screen, 0, 4, {234, 68}},
        {window, screen, 3, 4, {234, 770}},
        {window, small, 0, 4, {234, 0}},
        {window, small, 1, 4, {234, 190}},
        {window, small, 3, 4, {234, 570}},
        {low, small, 0, 2, {234, 336}},
        {low, small, 1, 2, {234, 570}},
        // A window partly off the screen: the panel stays within the available area.
        {aside, tiny, 0, 1, {0, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count) + " on a screen " +
                     std::to_string(c.screen.height()) + " tall");
        const QPoint at = TransferDialog::origin(c.window, panel, c.index, c.count, c.screen);
        EXPECT_EQ(at, c.origin);
        EXPECT_TRUE(c.screen.contains(QRect(at, panel))) << "within the screen";
    }
}

// Writes the picture of docs/ when QARVO_DOC_PICTURES names the folder.
TEST(TransferDialog, Picture) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    const RCResource& rc = RCResource::shared();
    TransferDialog download(0), folderStep(1);
    download.update("(12)" + rc.string("IDS_MSGJPN086"),
                    {.command = Command::retr,
                     .remote = "/pub/docs/manual.txt",
                     .local = "/home/user/docs/manual.txt",
                     .ascii = true,
                     .size = 5000000},
                    KanjiCode::sjis, true, true);
    download.formatProgress(1048576, 5000000, 1048576,
                            std::chrono::steady_clock::now() - std::chrono::seconds(9));
    folderStep.update("(11)" + rc.string("IDS_MSGJPN078"),
                      {.command = Command::mkdRemote, .remote = "/pub/docs/images"}, KanjiCode::noConversion,
                      false, false);
    download.flush();
    folderStep.flush();
    const QImage picture = test::sideBySide({test::framed(&download), test::framed(&folderStep)});
    const auto path = std::filesystem::path(folder) / "transfer-panels.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
