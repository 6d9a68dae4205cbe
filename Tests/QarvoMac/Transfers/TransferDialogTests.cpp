// The progress panel of a transfer worker: what it shows for transfers and folder steps, the
// progress line and bar, the finished state, its buttons and where the panels of several workers
// stand.
#include "Dialogs/RCResource.h"
#include "QarvoMac/WindowPictures.h"
#include "Transfers/TransferDialog.h"

#include <QApplication>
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
    EXPECT_EQ(dialog.windowTitle().toStdString(), "(3)" + rc.string("IDS_MSGJPN086"));
    EXPECT_EQ(view->text("TRANS_REMOTE"), "/pub/a.txt");
    EXPECT_EQ(view->text("TRANS_LOCAL"), "/tmp/a.txt");
    EXPECT_EQ(view->text("TRANS_MODE"), rc.string("IDS_MSGJPN120"));
    EXPECT_EQ(view->text("TRANS_KANJI"), rc.string("IDS_MSGJPN123"));
    EXPECT_TRUE(view->isEnabled("IDCANCEL"));

    dialog.formatProgress(1048576, 5000000, 1048576, std::chrono::steady_clock::now());
    EXPECT_EQ(view->text("TRANS_STATUS"), "1.0MB / 4.8MB ( 1.0MB/s )  0:03");
    EXPECT_EQ(barValue(dialog), 21);
    dialog.showFinished();
    EXPECT_EQ(view->text("TRANS_STATUS"), rc.string("IDS_FINISHED"));
    EXPECT_EQ(barValue(dialog), 100);

    // A folder step: only its path, the bar back at 0 and no skipping.
    dialog.update("(2)" + rc.string("IDS_MSGJPN078"), {.command = Command::mkdLocal, .local = "/tmp/new"},
                  KanjiCode::noConversion, false, false);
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

TEST(TransferDialog, PanelsOfSeveralWorkersStandOneBelowTheOther) {
    const QRect window(100, 50, 800, 600);
    const QSize panel(532, 230);
    struct Case {
        int index;
        QPoint origin;
    } cases[] = {{0, {234, 235}}, {1, {234, 469}}, {3, {234, 937}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(TransferDialog::origin(window, panel, c.index), c.origin);
    }
    // The second panel's top edge stands four points below the first panel's bottom edge.
    EXPECT_EQ(TransferDialog::origin(window, panel, 1).y() -
                  (TransferDialog::origin(window, panel, 0).y() + 230),
              4);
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
    const QImage picture = test::sideBySide({test::framed(&download), test::framed(&folderStep)});
    const auto path = std::filesystem::path(folder) / "transfer-panels.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
