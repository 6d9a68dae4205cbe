#pragma once
// Turns the Windows accelerator text after a menu caption's tab ("Ctrl+O", "Alt+F4", "Del", "F5")
// into a key sequence. Only the words "Ctrl", "Shift" and "Alt" count as modifiers, exactly as
// written; Ctrl stays Control and "Del" is the Delete key.
#include <QKeySequence>
#include <string>

namespace qarvo {

struct MenuAccelerator {
    // An empty sequence when the text names no key.
    static QKeySequence parse(const std::string& text);
    // The accelerator part of a resource-script caption (after its first tab), if any.
    static QKeySequence fromCaption(const std::string& caption);
};

} // namespace qarvo
