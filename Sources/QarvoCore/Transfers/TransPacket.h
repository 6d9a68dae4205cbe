#pragma once
// One queued step of transfer work: fetch or send a file, make a folder, delete a file or remove a
// folder on either side. Requests and the mirror build them; the engine's workers perform them.
#include "Transfers/SharedPath.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qarvo {

struct TransPacket {
    // The order is part of the type: it is the order the debug listing and the tables use.
    enum class Command { retr, stor, mkdLocal, mkdRemote, deleteLocal, rmdLocal, deleteRemote, rmdRemote };
    // Raw values 0 to 6 are what the saved exists options hold.
    enum class Mode { overwrite = 0, newer = 1, resume = 2, ignore = 3, unique = 4, abort = 5, larger = 6 };
    using Date = std::chrono::sys_seconds;

    Command command = Command::retr;
    // Shared with the packets of the folder above, so that a queue of a deep tree stays small.
    SharedPath remote{};
    SharedPath local{};
    bool ascii = false;
    // -1 for folders and for files whose size nobody told.
    std::int64_t size = -1;
    std::optional<Date> time{};
    std::optional<int> attr{};
    Mode mode = Mode::overwrite;
    std::int64_t existSize = 0;
    bool noTransfer = false;
    std::optional<int> tandemFileCode{};
    // `size` counts bytes as a transfer does (not the blocks or records of a mainframe listing).
    bool sizeInBytes = true;

    // Downloads and uploads run side by side; everything else runs alone.
    bool isTransfer() const { return command == Command::retr || command == Command::stor; }
    // "TransList Cmd=retr : /pub/a.txt : /tmp/a.txt"
    std::string debugLine() const;

    static const char* commandName(Command command);
    static std::optional<Mode> modeFromRaw(std::int64_t raw);
    // A saved exists option: anything outside 0 to 6 reads as overwrite.
    static Mode savedMode(std::int64_t raw) { return modeFromRaw(raw).value_or(Mode::overwrite); }

    bool operator==(const TransPacket&) const = default;
};

} // namespace qarvo
