#pragma once
// Gives one of the program's windows the keyboard. On X the focus is set directly, as a program may
// among its own windows while one of them has it: asking the window manager to activate the window
// instead would also raise its group and bring back a window that the user is minimising.
class QWidget;

namespace qarvo {

struct KeyboardFocus {
    static void giveTo(QWidget& window);
};

} // namespace qarvo
