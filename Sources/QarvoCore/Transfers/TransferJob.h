#pragma once
// A packet as the engine queues it: the packet, the request it belongs to (its host and its
// answers for all files), and how often the host's error rule or an answer given for all files
// has sent it back already, so automatic retries stay bounded.
#include "Transfers/TransPacket.h"
#include "Transfers/TransferRequest.h"

#include <cstdint>
#include <memory>

namespace qarvo {

struct TransferJob {
    TransPacket packet;
    std::shared_ptr<TransferRequest> request{};
    int automaticRetries = 0;
    // The queue's count of Stop Alls when a worker took the job: a later one stopped it, whatever
    // was queued after.
    std::uint64_t stopsWhenTaken = 0;
};

} // namespace qarvo
