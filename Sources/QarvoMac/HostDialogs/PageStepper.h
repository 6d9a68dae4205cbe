#pragma once
// A page's stepper wired to the text field beside it. The stepper keeps its own value, taken from
// the field once when attached; each step writes that value into the field, replacing whatever
// was typed there since.
#include <string>

namespace qarvo {

class RCDialogView;

struct PageStepper {
    // Does nothing when the page has no stepper of that id.
    static void attach(RCDialogView& page, const std::string& stepperId, const std::string& fieldId,
                       int minimum, int maximum);
};

} // namespace qarvo
