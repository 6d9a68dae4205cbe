#pragma once
// A Python peer of Tests/Fixtures listening on a free 127.0.0.1 port ("--port N --log FILE" are
// added to its arguments), for gateways and servers no real program plays. Stopped in the destructor.
#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace qarvo::test {

class ScriptedServer {
public:
    ScriptedServer(const std::string& script, std::vector<std::string> arguments);
    int port() const { return port_; }
    // Every command line the peer logged, in order.
    std::vector<std::string> commands() const;

private:
    TempDir dir_{"qarvo-peer"};
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
