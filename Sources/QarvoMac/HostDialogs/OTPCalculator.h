#pragma once
// The one-time-password calculator: the user pastes a challenge, types the pass phrase, picks the
// hash and reads the six-word answer; the dialog stays open for the next calculation.
#include <memory>

class QWidget;

namespace qarvo {

class RCDialogController;
class Opener;

struct OTPCalculator {
    // Builds "otp_calc_dlg" with MD4 chosen and its handlers installed.
    static std::unique_ptr<RCDialogController> make(Opener& opener);
    static void run(QWidget* parent, Opener& opener);
    // Writes the answer of the dialog's challenge and pass phrase into its result field.
    static void calculate(RCDialogController& dialog);
};

} // namespace qarvo
