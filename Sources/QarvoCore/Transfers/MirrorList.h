#pragma once
// What the mirror's list dialog shows and changes, without the dialog: each planned step's row
// (a string id and the path on the side it changes), the counts of copies, new folders and
// deletions, striking rows out, and switching the transfer of contents off and on.
#include "Transfers/TransPacket.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qarvo {

struct MirrorList {
    struct Row {
        const char* stringId;
        std::string path;
    };
    struct Counts {
        std::size_t copies = 0;
        std::size_t folders = 0;
        std::size_t deletions = 0;
    };

    static Row row(const TransPacket& packet);
    static Counts counts(const std::vector<TransPacket>& packets);
    // Removes the packets at the given rows; rows past the end are ignored.
    static void remove(std::vector<TransPacket>& packets, std::vector<std::size_t> rows);
    // The list's check box: every copy step takes the flag, other steps keep theirs.
    static void setNoTransfer(std::vector<TransPacket>& packets, bool on);
};

} // namespace qarvo
