/*
 * Serves a directory tree that never ends by computing it: a session stores only its current
 * folder path, and CWD accepts any path. A client walks it with CWD and PWD, then PASV and LIST,
 * which sends the same two folder lines wherever it stands.
 */
#include "WideTreePeer.h"

#include "FTPTestSession.h"
#include "LoopbackListener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo::test {

namespace {

// A target starting with a slash replaces the folder; otherwise it is appended. The root is first
// reduced to an empty string, so / and left give /left, not //left.
std::string joined(const std::string& folder, const std::string& target) {
    if (!target.empty() && target.front() == '/') return target;
    return (folder == "/" ? "" : folder) + "/" + target;
}

void sendListing(LoopbackListener& data) {
    const int fd = data.accept(20000);
    // With no data connection the listing is skipped, but the caller still sends its 226.
    if (fd < 0) return;
    sendAll(fd, "drwxr-xr-x 2 u g 0 Jan 01 2020 left\r\ndrwxr-xr-x 2 u g 0 Jan 01 2020 right\r\n");
    ::close(fd);
}

} // namespace

std::unique_ptr<ScriptedPeer> wideTreePeer(int connections) {
    return std::make_unique<ScriptedPeer>(
        [](ScriptedPeer::Connection& c) {
            // Replies go out at once: waiting on the client's delayed acknowledgement would cost
            // tens of milliseconds a folder.
            const int on = 1;
            ::setsockopt(c.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // One listener lasts the whole session, so PASV names the same port each time.
            LoopbackListener data;
            std::string folder = "/";
            serveAfterLogin(c, [&](const std::string& line) {
                if (line.rfind("CWD ", 0) == 0) {
                    folder = joined(folder, line.substr(4));
                    c.send("250 ok\r\n");
                } else if (line == "PWD") {
                    c.send("257 \"" + folder + "\" is current\r\n");
                } else if (line == "PASV") {
                    c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
                } else if (line.rfind("LIST", 0) == 0) {
                    c.send("150 Here it comes\r\n");
                    sendListing(data);
                    c.send("226 Done\r\n");
                } else {
                    return false;
                }
                return true;
            });
        },
        connections);
}

} // namespace qarvo::test
