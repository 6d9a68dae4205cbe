// Times the engine's transfers against an FTP server that Benchmarks/ftp_vs_curl.sh started:
// "big" downloads and uploads big.bin, "small" downloads small/f0000 … f0999 over one session.
// Prints the seconds of each part on its own line for the script to compare with curl.
#include "FTP/FTPClient.h"

#include <chrono>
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

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    client.connect(variable("QARVO_BENCH_PASSWORD"));
    if (mode == "big") {
        auto start = std::chrono::steady_clock::now();
        client.download("big.bin", folder + "/big.bin", false, 0, nullptr);
        std::cout << "download " << seconds(start) << "\n";
        start = std::chrono::steady_clock::now();
        client.upload(folder + "/big.bin", "big.up", false, 0, false, "", nullptr);
        std::cout << "upload " << seconds(start) << "\n";
    } else {
        client.changeDirectory("small");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04d", i);
            client.download(name, folder + "/" + name, false, 0, nullptr);
        }
        std::cout << "small " << seconds(start) << "\n";
    }
    client.disconnect();
    return 0;
}
