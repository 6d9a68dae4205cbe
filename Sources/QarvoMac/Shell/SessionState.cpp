#include "Shell/SessionState.h"

#include "FTP/FTPClient.h"

namespace qarvo {

SessionState SessionState::of(const FTPClient& client) {
    return {client.isConnected(), client.isConnected() && client.isSecure(), client.currentDirectory(),
            client.password()};
}

} // namespace qarvo
