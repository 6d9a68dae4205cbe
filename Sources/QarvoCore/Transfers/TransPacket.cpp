/*
 * Gives a packet's command its name for the debug listing and checks raw numbers before they
 * become a Mode.
 */
#include "Transfers/TransPacket.h"

namespace qarvo {

std::string TransPacket::debugLine() const {
    return std::string("TransList Cmd=") + commandName(command) + " : " + remote.string() + " : " +
           local.string();
}

const char* TransPacket::commandName(Command command) {
    switch (command) {
    case Command::retr:
        return "retr";
    case Command::stor:
        return "stor";
    case Command::mkdLocal:
        return "mkdLocal";
    case Command::mkdRemote:
        return "mkdRemote";
    case Command::deleteLocal:
        return "deleteLocal";
    case Command::rmdLocal:
        return "rmdLocal";
    case Command::deleteRemote:
        return "deleteRemote";
    case Command::rmdRemote:
        return "rmdRemote";
    }
    // Reached just by a value outside the enum, as every command returns above.
    return "";
}

std::optional<TransPacket::Mode> TransPacket::modeFromRaw(std::int64_t raw) {
    // The range check must come before the cast: 2 gives resume, while 7 or -1 gives none, which
    // savedMode turns into overwrite.
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<Mode>(raw);
}

} // namespace qarvo
