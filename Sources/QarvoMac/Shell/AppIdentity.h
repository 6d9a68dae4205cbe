#pragma once
// The application's names: its identifier (which also names the private drag types), display
// name and version.
#include <QString>

namespace qarvo {

struct AppIdentity {
    static QString identifier() { return QStringLiteral("org.example.qarvo.QarvoMac"); }
    static QString displayName() { return QStringLiteral("Qarvo Mac"); }
    // The desktop entry's name, without ".desktop".
    static QString desktopFileName() { return QStringLiteral("qarvo"); }
    static QString version() { return QStringLiteral(QARVO_VERSION); }
};

} // namespace qarvo
