#pragma once
// The system's network services as the self-tests meet them, stood in for: a preferences file
// (QARVO_NETWORK_STORE) with one Ethernet interface, and a service tool (QARVO_SCUTIL) that lists
// the file's services and starts and stops them by keeping their states beside it. Handed to a
// child program through its environment; nothing of the machine's own network is touched.
#include "TempDir.h"

#include <map>
#include <string>

namespace qarvo::test {

class NetworkServiceStandIn {
public:
    NetworkServiceStandIn();

    // The variables that point a program at the stand-ins.
    std::map<std::string, std::string> environment() const;
    // The next authorisation request is refused.
    void refuseAuthorization();
    // Services that were started stay up whatever stops them.
    void ignoreStops();
    // The tool's listing now ("--nc list").
    std::string listing() const;

    static constexpr const char* interface = "eth0";

private:
    TempDir dir_{"qarvo-services"};
};

} // namespace qarvo::test
