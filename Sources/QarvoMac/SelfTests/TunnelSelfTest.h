#pragma once
// The SSH-tunnel self-test: the host settings' tunnel page is driven like a user would (its
// controls enabling and disabling with the protocol), the jump host entered and confirmed; then
// the host connects through the window's connect command while the jump host's password prompt
// is answered on screen, the listing must come through the tunnel, and after the disconnect the
// tunnel's local port must be closed. With the direct variant every tunnel check is reversed.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/ServerValue.h"
#include "Settings/HostSetting.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class HostSettingsDialog;

class TunnelSelfTest : public std::enable_shared_from_this<TunnelSelfTest> {
public:
    static bool start(ModeRun& run);

    // Whether something accepts connections on this Unix-domain socket.
    static bool canConnectLocalSocket(const std::string& path);
    // The ssh password question of this user at this host, and no other secure question.
    static bool isJumpPasswordPrompt(const std::string& label, const ServerValue& jump);

    TunnelSelfTest(ModeRun& run, std::string resultPath, ServerValue jump, ServerValue ftp, bool direct);

private:
    void body();
    void driveTunnelPage();
    void answerPrompts();
    void poll();
    void disconnect();
    void end(const std::string& socket);

    ModeRun& run_;
    ResultFile result_;
    const ServerValue jump_, ftp_;
    const bool direct_;
    const std::filesystem::path folder_; // private: its known_hosts is the run's alone
    std::unique_ptr<HostSettingsDialog> dialog_;
    std::vector<std::string> questions_;
    bool stopped_ = false;
    int polls_ = 0;
};

} // namespace qarvo
