#pragma once
// The world of the network dialog tests: a test store with a few interfaces and the stand-in tool
// that lists its services, both installed in the environment for the test's life.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "QarvoMac/ScriptedSeams.h"
#include "TempDir.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qarvo::test {

class NetworkStoreWorld {
public:
    explicit NetworkStoreWorld(
        nlohmann::json interfaces = nlohmann::json::array(
            {{{"type", "Ethernet"}, {"bsdName", "en0"}, {"displayName", "Ethernet"}},
             {{"type", "IEEE80211"}, {"bsdName", "wlan0"}, {"displayName", "Wi-Fi"}}})) {
        writeFile(store_, nlohmann::json{{"interfaces", interfaces}}.dump());
        ::setenv("QARVO_NETWORK_STORE", store_.c_str(), 1);
        ::setenv("QARVO_SCUTIL", QARVO_TEST_FIXTURES "/Network/store_scutil.py", 1);
    }
    ~NetworkStoreWorld() {
        ::unsetenv("QARVO_NETWORK_STORE");
        ::unsetenv("QARVO_SCUTIL");
    }

    nlohmann::json document() const { return nlohmann::json::parse(readFile(store_)); }
    void setDocument(const nlohmann::json& document) { writeFile(store_, document.dump()); }
    void setState(const std::string& id, const std::string& state) {
        auto states =
            nlohmann::json::parse(readFile(path(".states")).empty() ? "{}" : readFile(path(".states")));
        states[id] = state;
        writeFile(path(".states"), states.dump());
    }
    // Adds a service the editor cannot change (a VPN installed some other way); its identifier.
    std::string addForeignVPN(const std::string& name) {
        auto doc = document();
        const std::string id = "ABCDEF01-2345-6789-ABCD-EF0123456789";
        doc["services"].push_back({{"id", id}, {"name", name}, {"stack", {{{"type", "IKEv2"}}}}});
        setDocument(doc);
        return id;
    }
    void denyAuthorization(int times) {
        writeFile(path(".authorization"), nlohmann::json{{"deny", times}}.dump());
    }
    int authorizationRequests() const {
        const auto text = readFile(path(".authorization"));
        return text.empty() ? 0 : nlohmann::json::parse(text).value("requests", 0);
    }
    std::string calls() const { return readFile(path(".calls")); }
    std::filesystem::path path(const std::string& suffix = {}) const { return store_.string() + suffix; }

private:
    TempDir dir_{"qarvo-network-world"};
    std::filesystem::path store_ = dir_ / "network.json";
};

// A test of the network dialogs: the scripted seams, and entry dialogs answered by script.
class ScriptedNetworkDialogTest : public ::testing::Test {
protected:
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    void TearDown() override { dialogAnswers.reset(); }

    // The entry dialog, whenever it comes, gets these fields and OK; other dialogs show normally.
    void answerEntries(std::function<void(RCDialogView&)> fill) {
        dialogAnswers.emplace([fill](const std::string& name, RCDialogController& dialog) {
            if (name != "netentry_dlg") return std::optional<std::string>();
            fill(*dialog.view());
            return std::optional<std::string>("IDOK");
        });
    }
    // The messages of the alerts shown so far.
    std::vector<std::string> alerts() const {
        std::vector<std::string> messages;
        for (const auto& shown : scripted_.alerts->shown)
            messages.push_back(shown.message);
        return messages;
    }

    ScriptedSeams scripted_;
};

// The same over the test store.
class NetworkDialogTest : public ScriptedNetworkDialogTest {
protected:
    NetworkStoreWorld world_;
};

} // namespace qarvo::test
