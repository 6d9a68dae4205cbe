#pragma once
// What the SSH tests share: a test against a private sshd (private home and temporary folder,
// client options that trust only this server's host key, every master stopped afterwards), a
// recorder of a session's log lines, and the text of the error a piece of work throws.
#include "SSH/SSHMaster.h"
#include "Session/LogKind.h"
#include "SshdServer.h"
#include "TempHome.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qarvo::test {

// The lines a session logs, from whichever thread logs them.
struct LogRecorder {
    std::mutex lock;
    std::vector<std::pair<LogKind, std::string>> lines;

    std::function<void(LogKind, const std::string&)> callback() {
        return [this](LogKind kind, const std::string& text) {
            std::lock_guard guard(lock);
            lines.emplace_back(kind, text);
        };
    }
    bool has(LogKind kind, const std::string& text) {
        std::lock_guard guard(lock);
        return std::find(lines.begin(), lines.end(), std::pair(kind, text)) != lines.end();
    }
    bool hasStart(LogKind kind, const std::string& start) {
        std::lock_guard guard(lock);
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == kind && line.second.rfind(start, 0) == 0;
        });
    }
    bool mentions(const std::string& part) {
        std::lock_guard guard(lock);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) { return line.second.find(part) != std::string::npos; });
    }
};

// The message of what the work throws, or "no error".
inline std::string errorText(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

class SshdTest : public ::testing::Test {
protected:
    explicit SshdTest(SshdServer::Options options = {}) : server(options) {
        useKnownHosts(server.knownHosts());
    }
    ~SshdTest() override {
        SSHMaster::stopAll();
        unsetenv("QARVO_SSH_EXTRA");
    }

    void useKnownHosts(const std::filesystem::path& file) {
        setenv("QARVO_SSH_EXTRA", server.clientOptions(file).c_str(), 1);
    }
    std::shared_ptr<SSHMaster> keyMaster(SSHPromptHandler prompt = nullptr,
                                         SSHProcess::LogHandler log = nullptr) {
        return SSHMaster::sharedMaster("127.0.0.1", server.port(), SshdServer::currentUser(),
                                       server.clientKey().string(), 10, std::move(prompt), std::move(log));
    }
    static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    TempHome home;
    SshdServer server;
};

} // namespace qarvo::test
