/*
 * Copies a client's state by value, in the order of the struct's fields.
 */
#include "Shell/SessionState.h"

#include "FTP/FTPClient.h"

namespace qarvo {

SessionState SessionState::of(const FTPClient& client) {
    const bool connected = client.isConnected();
    // Security is asked only while connected, so secure implies connected.
    return {connected,
            connected && client.isSecure(),
            client.currentDirectory(),
            client.folderWay(),
            client.activeProtocol(),
            client.plainLoginApproved(),
            client.clearDataApproved(),
            client.password()};
}

} // namespace qarvo
