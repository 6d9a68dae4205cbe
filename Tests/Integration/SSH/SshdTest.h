#pragma once
// A test against a private sshd: private home and temporary folder, client options that trust
// only this server's host key, and every master stopped afterwards.
#include "SSH/SSHMaster.h"
#include "SshdServer.h"
#include "TempHome.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qarvo::test {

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
