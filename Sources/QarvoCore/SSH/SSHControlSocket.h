#pragma once
// The control socket of an OpenSSH master, spoken to directly: a connection that holds the master,
// and the alive check that `ssh -O check` would make, without starting an ssh process for it.
#include "Platform/UniqueFd.h"

#include <chrono>
#include <string>

namespace qarvo {

class SSHControlSocket {
public:
    // A connection to the socket at path; empty when nothing accepts there.
    static UniqueFd connect(const std::string& path);
    // True when a master at path greets in its protocol and answers an alive check within limit.
    static bool answersAliveCheck(const std::string& path, std::chrono::milliseconds limit);
};

} // namespace qarvo
