#pragma once
// The host setting that logs in to a test sshd with its client key, as the SSH tests use it.
#include "Settings/HostSetting.h"
#include "SshdServer.h"

#include <filesystem>
#include <optional>

namespace qarvo::test {

// Starts in `folder` when one is given (the server's own start folder otherwise).
HostSetting sshdHost(const SshdServer& server,
                     const std::optional<std::filesystem::path>& folder = std::nullopt,
                     std::int64_t protocol = HostSetting::protocolSFTP);

} // namespace qarvo::test
