#pragma once
// Alerts answered by the test: each shown alert is recorded and answered with the next queued
// button index (0, the default button, when the queue is empty); a hidden-text field gets the
// next queued text.
#include "Shell/Alerts.h"

#include <deque>
#include <string>
#include <vector>

namespace qarvo::test {

class ScriptedAlerts : public Alerts {
public:
    std::vector<Request> shown;
    std::deque<int> answers;
    // What the user types into an alert's hidden-text field, in order (nothing when empty).
    std::deque<std::string> typed;

    int show(const Request& request) override;
};

} // namespace qarvo::test
