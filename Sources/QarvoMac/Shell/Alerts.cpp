/*
 * Turns a plain notice into a show() request without button titles; the returned index carries no
 * choice and is dropped.
 */
#include "Shell/Alerts.h"

namespace qarvo {

void Alerts::inform(const std::string& message, const std::string& informativeText, QWidget* parent,
                    Style style) {
    show({.style = style,
          .message = message,
          .informativeText = informativeText,
          .buttons = {},
          .parent = parent});
}

} // namespace qarvo
