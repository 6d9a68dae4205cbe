// One run of the engine against the FTP server that Benchmarks/ftp_vs_curl.sh started, timed by
// the script as a whole process (connect and login included), as curl is: "download" fetches
// big.bin, "upload" stores QARVO_BENCH_SOURCE as big.up, "small" fetches small/f0000 … f0999 over
// one session.
#include "FTP/FTPClient.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace qarvo;

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) {
        std::cerr << name << " is not set\n";
        std::exit(2);
    }
    return value;
}

void run(FTPClient& client, const std::string& mode, const std::string& folder) {
    client.connect(variable("QARVO_BENCH_PASSWORD"));
    if (mode == "download") {
        client.download("big.bin", folder + "/big.bin", false, 0, nullptr);
    } else if (mode == "upload") {
        client.upload(variable("QARVO_BENCH_SOURCE"), "big.up", false, 0, false, "", nullptr);
    } else {
        client.changeDirectory("small");
        for (int i = 0; i < 1000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04d", i);
            client.download(name, folder + "/" + name, false, 0, nullptr);
        }
    }
    client.disconnect();
}

} // namespace

int main() {
    HostSetting host;
    host.hostAdrs = "127.0.0.1";
    host.port = std::stoi(variable("QARVO_BENCH_PORT"));
    host.userName = variable("QARVO_BENCH_USER");
    host.sshProtocol = HostSetting::protocolFTP;
    const bool tls = variable("QARVO_BENCH_TLS") == "1";
    host.useFTPIS = false;
    host.useFTPES = tls;
    host.useNoEncryption = !tls;
    host.noopInterval = 0;
    const std::string mode = variable("QARVO_BENCH_MODE");
    const std::string folder = variable("QARVO_BENCH_LOCAL");
    FTPClient client(host);
    try {
        run(client, mode, folder);
    } catch (const FTPError& error) {
        std::cerr << error.message() << "\n";
        return 1;
    }
    return 0;
}
