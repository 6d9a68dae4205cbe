// The question before a mirror and the list of its planned steps: what each answer asks for, the
// rows and counts, striking rows out, the contents switch, and that only OK hands the steps back.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResource.h"
#include "Dialogs/StringList.h"
#include "QarvoMac/RecordingOpener.h"
#include "QarvoMac/WindowPictures.h"
#include "Settings/AppLanguage.h"
#include "Shell/WebLinks.h"
#include "Transfers/MirrorConfirmDialog.h"
#include "Transfers/MirrorListDialog.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace qarvo;
using Command = TransPacket::Command;
using Confirm = MirrorConfirmDialog::Result;

namespace {

// Runs `steps` inside the modal run that `run` starts; a run the steps leave open is ended with the
// close box. Returns what `run` returns.
template <class Run> auto whileModal(const std::function<void(RCDialogController&)>& steps, Run run) {
    // The hook lasts for this scope only and is called with the controller of the dialog about to
    // run. It may refer to the controller because the modal run keeps it alive while the steps
    // execute.
    const RCDialogController::AutoAnswerScope hook([&](const std::string&, RCDialogController& controller) {
        // A zero timer fires once an event loop runs, so the steps start inside the modal loop and
        // not before the window is shown.
        QTimer::singleShot(0, [&controller, steps] {
            steps(controller);
            // Without this, steps that press no closing button would leave the modal loop running
            // and hang the test. The visibility check spares a dialog that the steps have already
            // closed.
            if (controller.window()->isVisible()) controller.window()->close();
        });
        // An empty answer means the hook does not decide the result, so the dialog really opens
        // and its own buttons do.
        return std::optional<std::string>();
    });
    return run();
}

// The id must belong to a push button of the dialog, because the lookup result is used directly.
void press(RCDialogController& controller, const char* id) {
    controller.view()->control<QPushButton>(id)->click();
}

// Two removals, one new folder and two copies, in that order. The tests below rely on both the row
// positions and these counts, so a change here shifts their expectations.
std::vector<TransPacket> planned() {
    return {
        {.command = Command::deleteRemote, .remote = "/pub/old.txt", .local = "/home/u"},
        {.command = Command::rmdRemote, .remote = "/pub/gone", .local = "/home/u"},
        {.command = Command::mkdRemote, .remote = "/pub/new", .local = "/home/u"},
        {.command = Command::stor, .remote = "/pub/new/a.txt", .local = "/home/u/new/a.txt", .size = 10},
        {.command = Command::stor, .remote = "/pub/b.bin", .local = "/home/u/b.bin", .size = 20},
    };
}

std::vector<std::string> rowTexts(const MirrorListDialog& dialog) {
    std::vector<std::string> texts;
    for (const auto& row : dialog.list()->rows())
        texts.push_back(row.at(0));
    return texts;
}

// The order is copies, new folders, removals, which differs from the order of the steps in
// planned().
std::vector<std::string> countTexts(MirrorListDialog& dialog) {
    RCDialogView* view = dialog.controller().view();
    return {view->text("MIRROR_COPYNUM"), view->text("MIRROR_MAKENUM"), view->text("MIRROR_DELNUM")};
}

// Each call adds to the selection, so the rows accumulate and whatever was selected before stays
// selected. The Rows flag extends each index in column 0 to its full row.
void selectRows(MirrorListDialog& dialog, std::initializer_list<int> rows) {
    QItemSelectionModel* selection = dialog.list()->view()->selectionModel();
    for (int row : rows)
        selection->select(dialog.list()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// Runs every answer against both the upload and the download template. A null button presses
// nothing, so whileModal closes the window and the result must equal that of IDCANCEL.
TEST(MirrorConfirmDialog, AnswersOfBothTemplates) {
    struct Case {
        const char* press;
        Confirm result;
    };
    const std::vector<Case> cases = {
        {"IDOK", Confirm::go},
        {"MIRRORUP_DISP", Confirm::showList},
        {"IDCANCEL", Confirm::cancelled},
        {nullptr, Confirm::cancelled}, // the close box
    };
    for (bool upload : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(upload ? "up " : "down ") + (c.press ? c.press : "close box"));
            test::RecordingOpener opener;
            std::string shownTemplate;
            const auto steps = [&](RCDialogController& controller) {
                // The template name is copied out during the run, while the controller is at hand,
                // and compared afterwards.
                shownTemplate = controller.templateName();
                if (c.press) press(controller, c.press);
            };
            EXPECT_EQ(whileModal(steps, [&] { return MirrorConfirmDialog::run(upload, opener, nullptr); }),
                      c.result);
            EXPECT_EQ(shownTemplate, upload ? "mirror_up_dlg" : "mirror_down_dlg");
        }
    }
}

TEST(MirrorConfirmDialog, HelpOpensTheManualAndKeepsTheQuestion) {
    test::RecordingOpener opener;
    bool stillShown = false;
    EXPECT_EQ(whileModal(
                  [&](RCDialogController& controller) {
                      press(controller, "9");
                      // Visibility has to be read between the two presses: after the help button,
                      // which must not close the dialog, and before MIRRORUP_DISP, which does.
                      stillShown = controller.window()->isVisible();
                      press(controller, "MIRRORUP_DISP");
                  },
                  [&] { return MirrorConfirmDialog::run(false, opener, nullptr); }),
              Confirm::showList);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(opener.opened, std::vector<QUrl>{WebLinks::documentationURL()});
}

// Downloads and local steps show the local path, uploads and remote steps the remote one. Several
// remote steps also carry the local folder "/home/u", so a row built from the wrong side would be
// noticed.
TEST(MirrorListDialog, RowsShowThePathOnTheSideTheStepChanges) {
    const RCResource& rc = RCResource::shared();
    const std::string copy = rc.string("IDS_MSGJPN054"), make = rc.string("IDS_MSGJPN053"),
                      remove = rc.string("IDS_MSGJPN052");
    const std::vector<std::pair<TransPacket, std::string>> cases = {
        {{.command = Command::retr, .remote = "/pub/a.txt", .local = "/home/u/a.txt"},
         copy + ": /home/u/a.txt"},
        {{.command = Command::stor, .remote = "/pub/a.txt", .local = "/home/u/a.txt"}, copy + ": /pub/a.txt"},
        {{.command = Command::mkdLocal, .local = "/home/u/d"}, make + ": /home/u/d"},
        {{.command = Command::mkdRemote, .remote = "/pub/d", .local = "/home/u"}, make + ": /pub/d"},
        {{.command = Command::deleteLocal, .local = "/home/u/x"}, remove + ": /home/u/x"},
        {{.command = Command::rmdLocal, .local = "/home/u/d"}, remove + ": /home/u/d"},
        {{.command = Command::deleteRemote, .remote = "/pub/x", .local = "/home/u"}, remove + ": /pub/x"},
        {{.command = Command::rmdRemote, .remote = "/pub/d", .local = "/home/u"}, remove + ": /pub/d"},
    };
    for (const auto& [packet, text] : cases)
        EXPECT_EQ(MirrorListDialog::rowText(packet, rc), text);
}

// Follows one dialog through striking out, cancelling and confirming. The dialog works on its own
// list, and the caller's vector changes only when run() ends with OK.
TEST(MirrorListDialog, StrikingRowsRecountsAndOnlyOKHandsTheStepsBack) {
    const RCResource& rc = RCResource::shared();
    test::RecordingOpener opener;
    std::vector<TransPacket> packets = planned();
    MirrorListDialog dialog(true, packets, false, opener);
    EXPECT_EQ(dialog.controller().templateName(), "mirror_notify_dlg");
    EXPECT_EQ(rowTexts(dialog).size(), 5u);
    // The five planned steps count as 2 copies, 1 new folder and 2 removals.
    EXPECT_EQ(countTexts(dialog),
              (std::vector<std::string>{rc.string("IDS_MSGJPN058", {2}), rc.string("IDS_MSGJPN060", {1}),
                                        rc.string("IDS_MSGJPN062", {2})}));

    // Rows 1 and 3 are the removal of /pub/gone and the copy of a.txt. Steps 0, 2 and 4 remain,
    // one of each kind, so all three counts become 1.
    selectRows(dialog, {1, 3});
    press(dialog.controller(), "MIRROR_DEL");
    const std::vector<TransPacket> left = {planned()[0], planned()[2], planned()[4]};
    EXPECT_EQ(dialog.packets(), left);
    EXPECT_EQ(rowTexts(dialog), (std::vector<std::string>{MirrorListDialog::rowText(left[0], rc),
                                                          MirrorListDialog::rowText(left[1], rc),
                                                          MirrorListDialog::rowText(left[2], rc)}));
    // The rows below a struck one move up. A selection left behind would mark steps the user never
    // picked, and a second press would strike those out.
    EXPECT_TRUE(dialog.list()->view()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(countTexts(dialog),
              (std::vector<std::string>{rc.string("IDS_MSGJPN058", {1}), rc.string("IDS_MSGJPN060", {1}),
                                        rc.string("IDS_MSGJPN062", {1})}));

    // Cancelling leaves the caller's steps as they were, whatever was struck out.
    EXPECT_FALSE(whileModal([](RCDialogController& controller) { press(controller, "IDCANCEL"); },
                            [&] { return dialog.run(packets, nullptr); }));
    EXPECT_EQ(packets, planned());
    // The same dialog runs a second time after being cancelled and still holds the shortened list,
    // so OK now replaces the caller's five steps with the three left.
    EXPECT_TRUE(whileModal([](RCDialogController& controller) { press(controller, "IDOK"); },
                           [&] { return dialog.run(packets, nullptr); }));
    EXPECT_EQ(packets, left);
}

TEST(MirrorListDialog, EmptyListsShowTheZeroCounts) {
    const RCResource& rc = RCResource::shared();
    // A count of zero has a message of its own without a number, so these three ids differ from
    // the ones used for counts above zero.
    const std::vector<std::string> zero = {rc.string("IDS_MSGJPN059"), rc.string("IDS_MSGJPN061"),
                                           rc.string("IDS_MSGJPN063")};
    test::RecordingOpener opener;
    // The first argument picks the template: false gives the download list, true the upload one in
    // the test above.
    MirrorListDialog empty(false, {}, false, opener);
    EXPECT_EQ(empty.controller().templateName(), "mirrordown_notify_dlg");
    EXPECT_TRUE(empty.list()->rows().empty());
    EXPECT_EQ(countTexts(empty), zero);

    // Striking every row out leaves nothing to queue.
    MirrorListDialog all(false, planned(), false, opener);
    selectRows(all, {0, 1, 2, 3, 4});
    press(all.controller(), "MIRROR_DEL");
    EXPECT_EQ(countTexts(all), zero);
    std::vector<TransPacket> packets = planned();
    // OK on an emptied list still counts as agreement: run() returns true and the caller's five
    // steps are replaced by none.
    EXPECT_TRUE(whileModal([](RCDialogController& controller) { press(controller, "IDOK"); },
                           [&] { return all.run(packets, nullptr); }));
    EXPECT_TRUE(packets.empty());
}

TEST(MirrorListDialog, ContentsSwitchTouchesOnlyCopySteps) {
    test::RecordingOpener opener;
    std::vector<TransPacket> packets = planned();
    // Marks just the two copy steps; the other three keep noTransfer off, as isTransfer() is false
    // for them.
    for (auto& packet : packets)
        packet.noTransfer = packet.isTransfer();
    // The option starts the box on; the packets keep what the comparison gave until it is clicked.
    MirrorListDialog dialog(true, packets, true, opener);
    auto* box = dialog.controller().view()->control<QCheckBox>("MIRROR_NO_TRANSFER");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked());
    // The box starts on, so three clicks give off, on, off. The flags must follow the final state,
    // which clears noTransfer on every packet although the copies came in with it set.
    box->click();
    box->click();
    box->click();
    for (const TransPacket& packet : dialog.packets())
        EXPECT_FALSE(packet.noTransfer);

    // The help button keeps the list open.
    EXPECT_TRUE(whileModal(
        [&](RCDialogController& controller) {
            press(controller, "9");
            // The fourth click turns the box on again, this time inside the modal run, so the list
            // that OK hands back must include a change made just before it.
            box->click();
            press(controller, "IDOK");
        },
        [&] { return dialog.run(packets, nullptr); }));
    // Copies must now have noTransfer set and all other steps must not, which is the same as
    // comparing it with isTransfer(). The message prints the command's number to tell which step
    // failed.
    for (const TransPacket& packet : packets)
        EXPECT_EQ(packet.noTransfer, packet.isTransfer()) << static_cast<int>(packet.command);
    // The one opened address comes from the help button; neither the switch nor OK opens anything.
    EXPECT_EQ(opener.opened.size(), 1u);
}

// Writes docs/mirror-dialogs-*.png when QARVO_DOC_PICTURES names the folder; run once per language.
TEST(MirrorDialogPictures, QuestionAndList) {
    const char* folder = std::getenv("QARVO_DOC_PICTURES");
    if (!folder) GTEST_SKIP() << "QARVO_DOC_PICTURES is not set";
    // Neither dialog is run here. Both are built, drawn into an image and dropped, so no answer or
    // hook is needed.
    RCDialogController question("mirror_down_dlg");
    const bool japanese = AppLanguage::isJapanese();
    std::vector<TransPacket> packets = {
        {.command = Command::deleteLocal, .local = "/home/hanako/site/old-news.html"},
        {.command = Command::rmdLocal, .local = "/home/hanako/site/2019"},
        {.command = Command::mkdLocal,
         .local = japanese ? "/home/hanako/site/写真" : "/home/hanako/site/photos"},
        {.command = Command::retr,
         .remote = "/var/www/photos/a.jpg",
         .local = japanese ? "/home/hanako/site/写真/a.jpg" : "/home/hanako/site/photos/a.jpg"},
        {.command = Command::retr, .remote = "/var/www/index.html", .local = "/home/hanako/site/index.html"},
        {.command = Command::retr, .remote = "/var/www/style.css", .local = "/home/hanako/site/style.css"},
    };
    test::RecordingOpener opener;
    MirrorListDialog list(false, packets, false, opener);
    // Selecting the second row makes the picture show what a marked step looks like.
    list.list()->view()->selectionModel()->select(list.list()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QImage picture =
        test::sideBySide({test::framed(question.window()), test::framed(list.controller().window())});
    const auto path =
        std::filesystem::path(folder) / (japanese ? "mirror-dialogs-ja.png" : "mirror-dialogs-en.png");
    // Saving fails, and with it the test, when the named folder does not exist, as QImage does not
    // create folders.
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
}
