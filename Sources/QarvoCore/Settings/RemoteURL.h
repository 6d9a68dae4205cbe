#pragma once
// The address of a remote item as the Copy URL command writes it: the scheme of the protocol in
// use, the host, a port other than the protocol's own, and the path; never a user name or password.
#include "Settings/HostSetting.h"

#include <string>

namespace qarvo {

struct RemoteURL {
    // "scheme://host[:port]", without a path.
    static std::string base(const HostSetting& host, std::int64_t activeProtocol);
    // The base and an absolute remote path, the path's bytes percent-encoded but for the
    // characters a URL path may hold as they are.
    static std::string encoded(const HostSetting& host, std::int64_t activeProtocol, const std::string& path);
};

} // namespace qarvo
