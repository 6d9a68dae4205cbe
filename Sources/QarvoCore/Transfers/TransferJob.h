#pragma once
// A packet as the engine queues it: the packet and how often the host's error rule or an answer
// given for all files has sent it back already, so automatic retries stay bounded.
#include "Transfers/TransPacket.h"

namespace qarvo {

struct TransferJob {
    TransPacket packet;
    int automaticRetries = 0;
};

} // namespace qarvo
