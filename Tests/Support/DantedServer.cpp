/*
 * Runs a danted proxy for as long as the object lives. The constructor chooses a port, writes the
 * configuration, starts the process and returns once the port accepts connections, so a caller can
 * connect at once. After five failed attempts it throws with the logs. The files lie in dir_,
 * declared before process_, so the process is stopped before dir_ is destroyed.
 */
#include "DantedServer.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace qarvo::test {
namespace {

std::filesystem::path dantedProgram() {
    return findProgram("danted");
}

} // namespace

bool DantedServer::available() {
    return ::geteuid() == 0 && !dantedProgram().empty();
}

DantedServer::DantedServer(Method method) {
    if (!available()) throw std::runtime_error("danted needs root and the dante-server package");
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeTcpPort();
        // The port is part of the configuration, so each attempt writes the file anew.
        writeConfig(method);
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{dantedProgram().string(), "-f", (dir_ / "danted.conf").string(), "-p",
                                     (dir_ / "danted.pid").string(), "-N", "1"},
            ChildProcess::Options{.logFile = dir_ / "stderr.log"});
        if (waitForTcpPort(host_, port_, std::chrono::seconds(10))) return;
        process_.reset(); // the port was taken meanwhile
    }
    throw std::runtime_error("danted did not start: " + readFile(dir_ / "stderr.log") + log());
}

DantedServer::~DantedServer() = default;

std::string DantedServer::log() const {
    return readFile(dir_ / "danted.log");
}

void DantedServer::writeConfig(Method method) {
    const std::string socksMethod = method == Method::username ? "username" : "none";
    // The stream closes when this function returns, so the file is complete before danted starts.
    std::ofstream out(dir_ / "danted.conf");
    out << "logoutput: " << (dir_ / "danted.log").string() << "\n"
        << "internal: " << host_ << " port = " << port_ << "\n"
        << "external: 127.0.0.1\n"
        << "socksmethod: " << socksMethod << "\n"
        << "clientmethod: none\n"
        << "user.privileged: root\n"
        << "user.unprivileged: nobody\n"
        << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        // BIND replies come from the FTP server to the proxy's listening side; loopback only.
        << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: bind connect bindreply }\n";
}

} // namespace qarvo::test
