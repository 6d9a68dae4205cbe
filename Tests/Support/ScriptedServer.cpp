#include "ScriptedServer.h"

#include <gtest/gtest.h>

namespace qarvo::test {

ScriptedServer::ScriptedServer(const std::string& script, std::vector<std::string> arguments) {
    port_ = freeTcpPort();
    std::vector<std::string> argv = {python3,  std::string(QARVO_TEST_FIXTURES) + "/" + script,
                                     "--port", std::to_string(port_),
                                     "--log",  (dir_ / "commands").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The peers import their shared modules from the fixture folder, whatever the working folder
    // and even where the interpreter leaves the script's own folder off its path.
    process_ = std::make_unique<ChildProcess>(
        argv,
        ChildProcess::Options{.environment = {{"PYTHONPATH", QARVO_TEST_FIXTURES}}, .logFile = dir_ / "out"});
    if (!waitForTcpPort("127.0.0.1", port_, std::chrono::seconds(10)))
        ADD_FAILURE() << script << " did not start: " << process_->log();
}

std::vector<std::string> ScriptedServer::commands() const {
    std::vector<std::string> out;
    const std::string text = readFile(dir_ / "commands");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace qarvo::test
