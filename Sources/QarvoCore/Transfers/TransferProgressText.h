#pragma once
// The texts of a worker's progress panel that need no widget: the progress line with sizes, rate
// and time left, and the string ids of the title and the text code.
#include "Settings/KanjiCode.h"
#include "Transfers/TransPacket.h"

#include <cstdint>
#include <string>

namespace qarvo {

struct TransferProgressText {
    struct Line {
        std::string text{};
        // 0 to 100; 0 when the total is unknown.
        double percent = 0;
    };

    // `done` and `total` count the whole file, `thisRun` only what this transfer moved (a resumed
    // part left out), `elapsedSeconds` since it started; a clock set back never shows a negative rate.
    static Line format(std::int64_t done, std::int64_t total, std::int64_t thisRun,
                       std::int64_t elapsedSeconds);
    // The status message of a packet's command.
    static const char* titleId(TransPacket::Command command);
    // The name of a text code as the panel shows it.
    static const char* kanjiCodeId(KanjiCode code);
};

} // namespace qarvo
