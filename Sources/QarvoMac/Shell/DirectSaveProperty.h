#pragma once
// The X Direct Save property of the window that owns this program's drag (the owner of
// XdndSelection): the proposed file name goes out through it, and the receiver writes the file URI
// it chose back into it. Only on the X11 platform; elsewhere there is no such property.
#include <QByteArray>
#include <QString>

namespace qarvo {

struct DirectSaveProperty {
    // The drag type (and X target) that announces a direct save.
    static QString mimeType();
    // Whether this program runs on X11, where the protocol exists.
    static bool available();
    // Puts the file name on the drag window; call once the drag has begun.
    static void propose(const QString& fileName);
    // What the drag window's property holds now: the receiver's file URI once it has answered.
    static QByteArray value();
};

} // namespace qarvo
