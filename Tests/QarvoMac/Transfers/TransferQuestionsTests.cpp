// The questions of a running batch and of the exists rules, answered through the dialog hook: what
// each dialog is filled with, and which answer each closing button and choice gives.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Settings/OptionStore.h"
#include "Transfers/ExistsDialog.h"
#include "Transfers/NameDialog.h"
#include "Transfers/TransferQuestions.h"

#include <gtest/gtest.h>

using namespace qarvo;
using Command = TransPacket::Command;
using Mode = TransPacket::Mode;
using Choice = TransferWindow::ErrorAnswer::Choice;

namespace {

// Answers the next dialog: checks `choice` (when given), records what it was filled with, and
// presses `button`.
struct Hook {
    // Id of the radio button to check before closing; empty leaves the dialog's own preselection
    // in place.
    std::string choice;
    std::string button;
    // This and the three maps are filled by the hook when a dialog opens. The maps hold only the
    // ids given to install(), and looking up another id with [] yields an empty or false entry.
    std::string templateName{};
    std::map<std::string, std::string> texts{};
    std::map<std::string, bool> checked{};
    std::map<std::string, bool> enabled{};

    // Replaces the previously installed hook. The callback keeps a pointer to this object, so the
    // Hook must live, and stay where it is, until the dialog has been answered. The ids are copied
    // and may be temporaries.
    void install(const std::vector<std::string>& ids) {
        RCDialogController::setAutoAnswer([this, ids](const std::string& name, RCDialogController& dialog) {
            templateName = name;
            for (const std::string& id : ids) {
                texts[id] = dialog.view()->text(id);
                checked[id] = dialog.view()->isChecked(id);
                enabled[id] = dialog.view()->isEnabled(id);
            }
            // Comes after the recording loop so that the maps show the dialog as it opened and not
            // the choice made here.
            if (!choice.empty()) dialog.view()->setCheck(choice, true);
            return std::optional(button);
        });
    }
};

// Puts back the two pieces of global state the tests touch: the answer hook and the shared
// options. The copy of the options is taken when the fixture is constructed, before the test body
// changes them.
class TransferQuestions_ : public ::testing::Test {
protected:
    void TearDown() override {
        // The installed callback may still point to a Hook of the finished test body, so it must
        // not outlive the test.
        RCDialogController::setAutoAnswer(nullptr);
        OptionStore::shared().options = saved_;
    }
    Options saved_ = OptionStore::shared().options;
};

const TransPacket download{
    .command = Command::retr, .remote = "/pub/a.bin", .local = "/tmp/a.bin", .size = 10};
const TransPacket upload{.command = Command::stor, .remote = "/pub/b.bin", .local = "/tmp/b.bin", .size = 10};

} // namespace

TEST_F(TransferQuestions_, ErrorQuestionAnswers) {
    struct Case {
        const char* choice;
        const char* button;
        Choice expected;
        bool forAll;
    };
    // With no choice the preselected overwrite is returned. IDOK_ALL gives the checked choice and
    // sets forAll, while IDCANCEL stops everything even though resume was checked.
    const Case cases[] = {
        {"", "IDOK", Choice::overwrite, false},
        {"DOWN_EXIST_RESUME", "IDOK", Choice::resume, false},
        {"DOWN_EXIST_IGNORE", "IDOK_ALL", Choice::skip, true},
        {"DOWN_EXIST_RESUME", "IDOK_ALL", Choice::resume, true},
        {"DOWN_EXIST_RESUME", "IDCANCEL", Choice::stopAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " " + c.button);
        Hook hook{c.choice, c.button};
        hook.install({"UPDOWN_ERR_FNAME", "UPDOWN_ERR_MSG", "DOWN_EXIST_OVW"});
        const auto answer = TransferQuestions::askTransferError(nullptr, download, "550 gone");
        EXPECT_EQ(answer.choice, c.expected);
        EXPECT_EQ(answer.forAll, c.forAll);
        EXPECT_EQ(hook.templateName, "downerr_dlg");
        EXPECT_EQ(hook.texts["UPDOWN_ERR_FNAME"], "/pub/a.bin");
        EXPECT_EQ(hook.texts["UPDOWN_ERR_MSG"], "550 gone");
        // Holds in every case, whatever the choice, because the state was recorded before the hook
        // checked another radio button.
        EXPECT_TRUE(hook.checked["DOWN_EXIST_OVW"]);
    }
    // An upload uses the other template and shows the local path, where the download above showed
    // the remote one.
    Hook hook{"", "IDOK"};
    hook.install({"UPDOWN_ERR_FNAME"});
    TransferQuestions::askTransferError(nullptr, upload, "553 no");
    EXPECT_EQ(hook.templateName, "uperr_dlg");
    EXPECT_EQ(hook.texts["UPDOWN_ERR_FNAME"], "/tmp/b.bin") << "an upload names its local file";
}

TEST_F(TransferQuestions_, DeleteAndRestartAnswers) {
    using Delete = TransferWindow::DeleteAnswer;
    using Restart = TransferWindow::RestartAnswer;
    const std::pair<const char*, Delete> deletes[] = {{"IDOK", Delete::deleteThis},
                                                      {"DELETE_ALL", Delete::deleteAll},
                                                      {"DELETE_NO", Delete::keep},
                                                      {"IDCANCEL", Delete::stopAll}};
    // Both paths are filled in and differ, so the text shows which side the dialog picked. A local
    // removal must name "/l/old".
    const TransPacket local{.command = Command::rmdLocal, .remote = "/r/old", .local = "/l/old"};
    for (const auto& [button, expected] : deletes) {
        Hook hook{"", button};
        hook.install({"DELETE_TEXT"});
        EXPECT_EQ(TransferQuestions::askDelete(nullptr, RCResource::shared(), local), expected) << button;
        EXPECT_EQ(hook.texts["DELETE_TEXT"], "/l/old");
    }
    Hook remote{"", "IDOK"};
    remote.install({"DELETE_TEXT"});
    // The counterpart for the remote side, which must name "/r/x" although a local path is
    // present.
    TransferQuestions::askDelete(nullptr, RCResource::shared(),
                                 {.command = Command::deleteRemote, .remote = "/r/x", .local = "/l/x"});
    EXPECT_EQ(remote.texts["DELETE_TEXT"], "/r/x");

    // Stopping everything is no closing id of the dialog engine; the window's close box only skips.
    const std::pair<const char*, Restart> restarts[] = {
        {"IDOK", Restart::restart}, {"RESUME_CANCEL_ALL", Restart::stopAll}, {"IDCANCEL", Restart::skip}};
    for (const auto& [button, expected] : restarts) {
        Hook hook{"", button};
        // This dialog is filled with nothing to check, so no ids are recorded, only the template
        // name.
        hook.install({});
        EXPECT_EQ(TransferQuestions::askRestartWithoutResume(nullptr), expected) << button;
        EXPECT_EQ(hook.templateName, "noresume_dlg");
    }
}

TEST_F(TransferQuestions_, ExistsDialogOpensOnTheSavedModeAndSavesTheAnswer) {
    struct Case {
        ExistsDialog::Side side;
        Mode saved;
        bool resumeEnabled;
        const char* savedRadio; // the radio checked when the dialog opens
        const char* choice;
        const char* button;
        std::optional<Mode> answered; // none: the request is cancelled
        bool forAll;
    };
    const auto down = ExistsDialog::Side::download;
    const auto up = ExistsDialog::Side::upload;
    // Unique has no counterpart in the download rows and abort none in the upload rows, so both
    // open on overwrite. A saved resume stays checked even when its button is disabled, as the
    // third row shows.
    const Case cases[] = {
        {down, Mode::larger, true, "DOWN_EXIST_LARGE", "DOWN_EXIST_RESUME", "IDOK", Mode::resume, false},
        {down, Mode::unique, false, "DOWN_EXIST_OVW", "DOWN_EXIST_IGNORE", "IDOK_ALL", Mode::ignore, true},
        {down, Mode::resume, false, "DOWN_EXIST_RESUME", "", "IDCANCEL", std::nullopt, false},
        {up, Mode::unique, true, "UP_EXIST_UNIQUE", "", "IDOK", Mode::unique, false},
        {up, Mode::abort, true, "UP_EXIST_OVW", "UP_EXIST_NEW", "IDOK_ALL", Mode::newer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedRadio + std::string(" ") + c.button);
        // Both options start from 0, so a value found afterwards was written by this case and not
        // by the one before.
        OptionStore::shared().options.existMode = OptionStore::shared().options.upExistMode = 0;
        const std::string prefix = c.side == down ? "DOWN_EXIST_" : "UP_EXIST_";
        Hook hook{c.choice, c.button};
        hook.install({prefix + "NAME", prefix + "RESUME", c.savedRadio});
        // ask() returns a callable bound to the side, which is then called with the request: path,
        // saved mode and whether resuming is possible.
        const auto answer = ExistsDialog::ask(nullptr, c.side)({"/some/file", c.saved, c.resumeEnabled});
        EXPECT_EQ(hook.texts[prefix + "NAME"], "/some/file");
        EXPECT_EQ(hook.enabled[prefix + "RESUME"], c.resumeEnabled);
        EXPECT_TRUE(hook.checked[c.savedRadio]);
        // Must stop the test on a mismatch, because the lines below read the answer's fields.
        ASSERT_EQ(answer.has_value(), c.answered.has_value());
        const auto& options = OptionStore::shared().options;
        const std::int64_t stored = c.side == down ? options.existMode : options.upExistMode;
        if (!answer) {
            EXPECT_EQ(stored, 0) << "a cancelled question saves nothing";
            continue;
        }
        EXPECT_EQ(answer->mode, *c.answered);
        EXPECT_EQ(answer->forAll, c.forAll);
        EXPECT_EQ(answer->path, "/some/file");
        // The mode is saved for a plain IDOK as well as for IDOK_ALL; forAll affects the answer,
        // not the saving.
        EXPECT_EQ(stored, static_cast<int>(*c.answered));
    }
}

TEST_F(TransferQuestions_, NameDialogOutcomesAndFileCodes) {
    // A hook of its own is used here, because Hook can check a choice but cannot type into the
    // text fields.
    RCDialogController::setAutoAnswer([](const std::string& name, RCDialogController& dialog) {
        EXPECT_EQ(name, "updown_as_with_ext_dlg");
        // The field for the code opens with "0", and the hook then overwrites it with "180", which
        // comes back as the number 180.
        EXPECT_EQ(dialog.view()->text("UPDOWNAS_FILECODE"), "0");
        dialog.view()->setText("UPDOWNAS_NEW", "NEW.TXT");
        dialog.view()->setText("UPDOWNAS_FILECODE", "180");
        return std::optional<std::string>("IDOK");
    });
    const auto answer = NameDialog::ask(nullptr, "Upload As", "a.txt", "a.txt", true);
    EXPECT_EQ(answer.outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(answer.name, "NEW.TXT");
    EXPECT_EQ(answer.fileCode, 180);
    // The whole text has to be a number: "12x" gives 0 and not 12, just like empty or wordy input.
    // A sign is accepted, so "-5" gives -5.
    for (const auto& [text, code] :
         std::vector<std::pair<std::string, int>>{{"", 0}, {"abc", 0}, {"12x", 0}, {"101", 101}, {"-5", -5}})
        EXPECT_EQ(NameDialog::fileCode(text), code) << text;

    // Neither button confirms a name, so just the outcome is compared. Stopping and skipping must
    // stay distinct, and the close box's id IDCANCEL means skipping this file.
    for (const auto& [button, outcome] : std::vector<std::pair<std::string, NameDialog::Outcome>>{
             {"UPDOWNAS_STOP", NameDialog::Outcome::stopped}, {"IDCANCEL", NameDialog::Outcome::skipped}}) {
        // The button is captured by value, since the callback stays installed after this pass of
        // the loop, until the next one replaces it or TearDown clears it.
        RCDialogController::setAutoAnswer(
            [button](const std::string&, RCDialogController&) { return std::optional(button); });
        EXPECT_EQ(NameDialog::ask(nullptr, "Download As", "a", "a", false).outcome, outcome) << button;
    }
}
