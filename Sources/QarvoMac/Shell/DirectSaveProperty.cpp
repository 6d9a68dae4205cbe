/*
 * Writes and reads the XdndDirectSave0 property on the window that owns XdndSelection, over Qt's
 * own X connection. Both directions share that one property: propose() stores the file name there,
 * and value() reads whatever is there, so it returns the proposed name until the receiver replaces
 * it. Without an X11 connection or a selection owner, propose() does nothing and value() returns
 * an empty array.
 */
#include "Shell/DirectSaveProperty.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace qarvo {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The xcb reply functions return malloc'd memory that the caller must release with free; this does
// so on every return path.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Creates the atom if the server does not know it (the 0 argument). Each call waits for a round
// trip to the server, and a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Qt's drag window: it takes XdndSelection when a drag begins and names itself as the source in
// every message to the receiver.
xcb_window_t dragWindow(xcb_connection_t* c) {
    Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "XdndSelection")), nullptr),
        &std::free);
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

// Far more than any path; the receiver's URI is cut here rather than read without end.
constexpr uint32_t longestValue = 16384;

} // namespace

QString DirectSaveProperty::mimeType() {
    return QStringLiteral("XdndDirectSave0");
}

bool DirectSaveProperty::available() {
    return connection() != nullptr;
}

void DirectSaveProperty::propose(const QString& fileName) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t window = dragWindow(c);
    if (window == XCB_WINDOW_NONE) return;
    const QByteArray name = fileName.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "XdndDirectSave0"), atom(c, "text/plain"),
                        8, static_cast<uint32_t>(name.size()), name.constData());
    // xcb only queues requests, so without the flush the name could stay in the buffer while the
    // receiver looks for it.
    xcb_flush(c);
}

QByteArray DirectSaveProperty::value() {
    xcb_connection_t* c = connection();
    if (!c) return {};
    const xcb_window_t window = dragWindow(c);
    if (window == XCB_WINDOW_NONE) return {};
    // The length is counted in 32-bit units, hence the division: 16384 bytes are asked for as 4096
    // units. The first 0 leaves the property in place after reading.
    Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, window, atom(c, "XdndDirectSave0"),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, longestValue / 4),
                               nullptr),
        &std::free);
    // A property that does not exist is answered with format 0, so this test covers it as well as
    // values not made of bytes.
    if (!reply || reply->format != 8) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

} // namespace qarvo
