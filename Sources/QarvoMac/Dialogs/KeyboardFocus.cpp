#include "Dialogs/KeyboardFocus.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace qarvo {

void KeyboardFocus::giveTo(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle()) {
        window.activateWindow();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // A window that the window manager has just unmapped (minimised) refuses the focus: the refusal
    // is read here, not reported as an X error.
    std::free(xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT,
                                                                        window.winId(), XCB_CURRENT_TIME)));
}

} // namespace qarvo
