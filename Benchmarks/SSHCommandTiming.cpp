// Times short remote shell commands of an SCP-mode session, each one an ssh client through the
// shared master as every SCP file and remote walk step is, for Benchmarks/ssh_commands.sh.
//   bench_SSHCommandTiming <port> <user> <key> <count> [command]
// Runs the command (by default "true") count times after the login and prints the seconds the
// commands took, the login left out. Client options (known hosts, cipher) come from QARVO_SSH_EXTRA.
#include "SSH/SSHMaster.h"
#include "SSH/SSHRemote.h"

#include <chrono>
#include <cstdio>
#include <iostream>

using namespace qarvo;

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: " << argv[0] << " port user key count [command]\n";
        return 2;
    }
    try {
        auto master =
            SSHMaster::sharedMaster("127.0.0.1", std::stoi(argv[1]), argv[2], argv[3], 30, nullptr, nullptr);
        SSHRemote remote(false, master, false, nullptr, 30);
        const Bytes command = bytesOf(argc == 6 ? argv[5] : "true");
        const int count = std::stoi(argv[4]);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            remote.run(command, true);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.3f\n", seconds);
        remote.close();
        SSHMaster::stopAll();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        SSHMaster::stopAll();
        return 1;
    }
}
