/*
 * Supplies the callback that asks what to do when a transfer's destination exists. Each call
 * builds the dialog for its side, checks the radio of the question's mode, runs it modally and
 * turns the checked radio and the name field into an answer. A small table per side links radio
 * ids to modes, and is read in both directions. A confirmed mode is saved before the answer is
 * returned; a cancelled dialog saves nothing and gives no answer.
 */
#include "Transfers/ExistsDialog.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Settings/OptionStore.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <span>

namespace qarvo {

namespace {

using Mode = TransPacket::Mode;

struct Radio {
    const char* id;
    Mode mode;
};

// The first entry is also the fallback for a mode with no radio on this side: unique is missing
// here, so a download question with that mode opens on overwrite.
constexpr Radio downloadRadios[] = {{"DOWN_EXIST_OVW", Mode::overwrite},
                                    {"DOWN_EXIST_NEW", Mode::newer},
                                    {"DOWN_EXIST_RESUME", Mode::resume},
                                    {"DOWN_EXIST_IGNORE", Mode::ignore},
                                    {"DOWN_EXIST_LARGE", Mode::larger}};
constexpr Radio uploadRadios[] = {{"UP_EXIST_OVW", Mode::overwrite}, {"UP_EXIST_NEW", Mode::newer},
                                  {"UP_EXIST_RESUME", Mode::resume}, {"UP_EXIST_UNIQUE", Mode::unique},
                                  {"UP_EXIST_IGNORE", Mode::ignore}, {"UP_EXIST_LARGE", Mode::larger}};

// Each side has its own option, so a choice for uploads leaves the one for downloads alone.
void saveMode(ExistsDialog::Side side, Mode mode) {
    Options& options = OptionStore::shared().options;
    (side == ExistsDialog::Side::download ? options.existMode : options.upExistMode) = static_cast<int>(mode);
    OptionStore::shared().save();
}

std::optional<ExistsRule::Answer> askOnce(QWidget* parent, ExistsDialog::Side side,
                                          const ExistsRule::Question& question) {
    const bool download = side == ExistsDialog::Side::download;
    const std::span<const Radio> radios = download ? std::span<const Radio>(downloadRadios) : uploadRadios;
    const std::string prefix = download ? "DOWN_EXIST_" : "UP_EXIST_";
    QApplication::beep();
    RCDialogController dialog(download ? "down_exist_dlg" : "up_exist_dlg");
    RCDialogView& view = *dialog.view();
    view.setText(prefix + "NAME", question.path);
    if (!question.resumeEnabled) view.setEnabled(prefix + "RESUME", false);
    const auto saved = std::find_if(radios.begin(), radios.end(),
                                    [&](const Radio& radio) { return radio.mode == question.mode; });
    view.setCheck(saved != radios.end() ? saved->id : radios.front().id, true);
    bool forAll = false;
    // The flag is set before OK is emitted in the button's place, so the modal run ends as a plain
    // OK and the answer still carries the wish to cover all. The captured locals outlive the
    // connection's use because the run ends inside this function.
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog, [&](const std::string& id) {
        if (id != "IDOK_ALL") return;
        forAll = true;
        emit view.buttonPressed("IDOK");
    });
    if (dialog.runModal(parent) != "IDOK") return std::nullopt;
    const auto checked = std::find_if(radios.begin(), radios.end(),
                                      [&](const Radio& radio) { return view.isChecked(radio.id); });
    // With no radio checked, the mode of the question stands.
    const Mode mode = checked != radios.end() ? checked->mode : question.mode;
    saveMode(side, mode);
    // An emptied name field keeps the destination shown rather than writing to no path.
    std::string path = view.text(prefix + "NAME");
    if (path.empty()) path = question.path;
    return ExistsRule::Answer{mode, forAll, std::move(path)};
}

} // namespace

ExistsRule::Ask ExistsDialog::ask(QWidget* parent, Side side) {
    // The callback may be called long after it was made; the guarded pointer turns null if the
    // parent is gone by then.
    return [parent = QPointer(parent), side](const ExistsRule::Question& question) {
        return askOnce(parent, side, question);
    };
}

} // namespace qarvo
