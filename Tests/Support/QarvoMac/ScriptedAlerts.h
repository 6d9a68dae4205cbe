#pragma once
// Alerts answered by the test: each shown alert is recorded and answered with the next queued
// button index (0, the default button, when the queue is empty).
#include "Shell/Alerts.h"

#include <deque>
#include <vector>

namespace qarvo::test {

class ScriptedAlerts : public Alerts {
public:
    std::vector<Request> shown;
    std::deque<int> answers;

    int show(const Request& request) override;
};

} // namespace qarvo::test
