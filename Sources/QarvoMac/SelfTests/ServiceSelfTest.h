#pragma once
// The dial-up and VPN self-tests: under an administrator authorisation a test service is created,
// read back and found in the service list; a test host whose settings name that service is
// connected through the window's connect command, which brings the service up; its listing must
// show the server's marker; then the host is disconnected, the service stopped and removed. Every
// check is a line of the result file. Only test builds have these modes: they change the system's
// network services.
#include "Network/NetworkConnection.h"
#include "Network/NetworkServiceEditor.h"
#include "SelfTests/ModeRun.h"
#include "SelfTests/ResultFile.h"
#include "Settings/HostSetting.h"

#include <memory>
#include <optional>
#include <string>

namespace qarvo {

class NetworkPreferences;

class ServiceSelfTest : public std::enable_shared_from_this<ServiceSelfTest> {
public:
    // What tells the two tests apart: their service, host, marker and the words of their lines.
    struct Profile {
        NetworkConnection::Category category;
        NetworkServiceEditor::Entry entry;
        HostSetting host;
        std::string ftpPassword;
        std::string marker;
        // The pause after leftovers were removed, and before the link is looked at after the disconnect.
        std::chrono::milliseconds leftoverPause;
        std::chrono::milliseconds downPause;
        // True: the test checks that the disconnect took the service down before it stops it itself.
        bool checksDown;
        bool keepService;
        std::string created, createFailed, listed, state, listing, removed, removeFailed;
    };

    static bool startDialup(ModeRun& run);
    static bool startVPN(ModeRun& run);

    // "notAuthorized", "noDevice" or failed("text").
    static std::string describe(const NetworkServiceEditor::Failure& failure);
    // Every field with its value, secrets left out; a mark of its own when there is no entry.
    static std::string describe(const std::optional<NetworkServiceEditor::Entry>& entry);

    ServiceSelfTest(ModeRun& run, std::string resultPath, Profile profile);

private:
    static bool start(ModeRun& run, const std::string& resultPath, std::optional<Profile> profile,
                      const std::string& missing);
    void body();
    void removeLeftovers();
    void tick();
    std::string status() const;
    void finish();
    void end();
    bool listed(std::optional<NetworkConnection::Category> category) const;

    ModeRun& run_;
    ResultFile result_;
    Profile profile_;
    std::unique_ptr<NetworkPreferences> prefs_;
    std::string serviceID_;
    int ticks_ = 0;
};

} // namespace qarvo
