/*
 * Records what a client logs and what a scripted peer receives, so a test can check both sides of
 * a session afterwards. A client built here reports each line to the caller's SessionLog through a
 * reference, so that log must outlive the client. The peer runs as a child process and writes its
 * commands to a file, which is read afresh on each query.
 */
#pragma once
// What the firewall, proxy and one-time-password session tests share: a log recorder, a session
// made for a host, and scripted Python peers started on a free loopback port.
#include "ChildProcess.h"
#include "FTP/FTPClient.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qarvo::test {

struct SessionLog {
    std::vector<std::pair<LogKind, std::string>> lines;

    // Needs the exact kind and the whole line; mentions() accepts a fragment in a line of any
    // kind.
    bool contains(LogKind kind, const std::string& text) const {
        for (const auto& [k, t] : lines)
            if (k == kind && t == text) return true;
        return false;
    }
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.second.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& [kind, text] : lines)
            if (kind == LogKind::command) out.push_back(text);
        return out;
    }
};

inline std::unique_ptr<FTPClient> makeSession(const HostSetting& host, const Options& options,
                                              SessionLog& log) {
    auto client = std::make_unique<FTPClient>(host);
    client->log = [&log](LogKind kind, const std::string& text) { log.lines.emplace_back(kind, text); };
    client->setOptions(options);
    return client;
}

// Catches FTPError only: another exception passes through and fails the test. Success returns a
// fixed text, so a table of cases can expect it like any message.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FTPError& e) {
        return e.message();
    }
    return "(no error)";
}

// A Python script of Tests/Fixtures listening on 127.0.0.1; "--port N --log FILE" are added.
class ScriptedServer {
public:
    ScriptedServer(const std::string& script, std::vector<std::string> arguments) {
        port_ = freeTcpPort();
        std::vector<std::string> argv = {python3,  std::string(QARVO_TEST_FIXTURES) + "/" + script,
                                         "--port", std::to_string(port_),
                                         "--log",  (dir_ / "commands").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        process_ = std::make_unique<ChildProcess>(argv, ChildProcess::Options{.logFile = dir_ / "out"});
        // Returns once the port accepts connections, so a test can connect at once. After ten
        // seconds the failure is recorded but the constructor still completes.
        if (!waitForTcpPort("127.0.0.1", port_, std::chrono::seconds(10)))
            ADD_FAILURE() << script << " did not start: " << process_->log();
    }
    int port() const { return port_; }
    // Every command line the peer received, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        const std::string text = readFile(dir_ / "commands");
        size_t start = 0;
        // Takes only text that ends in a newline; a last line still being written is left out.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }

private:
    // Declared before process_, so it is destroyed after it and the folder outlasts the process
    // object that uses it.
    TempDir dir_{"qarvo-peer"};
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
