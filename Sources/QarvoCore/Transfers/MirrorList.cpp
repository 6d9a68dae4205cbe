/*
 * Works directly on the planned packet vector, where a packet's position is its row number.
 * Removing packets therefore renumbers the rows after them, and counts taken earlier no longer
 * hold.
 */
#include "Transfers/MirrorList.h"

#include <algorithm>
#include <functional>

namespace qarvo {
using Command = TransPacket::Command;

MirrorList::Row MirrorList::row(const TransPacket& packet) {
    switch (packet.command) {
    case Command::retr:
        return {"IDS_MSGJPN054", packet.local.string()};
    case Command::stor:
        return {"IDS_MSGJPN054", packet.remote};
    case Command::mkdLocal:
        return {"IDS_MSGJPN053", packet.local.string()};
    case Command::mkdRemote:
        return {"IDS_MSGJPN053", packet.remote};
    case Command::deleteLocal:
    case Command::rmdLocal:
        return {"IDS_MSGJPN052", packet.local.string()};
    case Command::deleteRemote:
    case Command::rmdRemote:
        return {"IDS_MSGJPN052", packet.remote};
    }
    return {"", ""};
}

// Puts each packet in exactly one group, so the three counts add up to the number of packets.
// Whatever is neither a transfer nor a new folder counts as a deletion.
MirrorList::Counts MirrorList::counts(const std::vector<TransPacket>& packets) {
    Counts counts;
    for (const auto& packet : packets) {
        if (packet.isTransfer())
            ++counts.copies;
        else if (packet.command == Command::mkdLocal || packet.command == Command::mkdRemote)
            ++counts.folders;
        else
            ++counts.deletions;
    }
    return counts;
}

void MirrorList::remove(std::vector<TransPacket>& packets, std::vector<std::size_t> rows) {
    // From the highest row down, so the rows still to remove keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // A repeated row would otherwise erase the packet that moved into its place. Rows 1, 3, 1
    // become 3, 1, and A B C D E is left as A C E.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (std::size_t row : rows)
        if (row < packets.size()) packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(row));
}

void MirrorList::setNoTransfer(std::vector<TransPacket>& packets, bool on) {
    for (auto& packet : packets)
        if (packet.isTransfer()) packet.noTransfer = on;
}

} // namespace qarvo
