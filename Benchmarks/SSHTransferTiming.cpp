// Times one SSH transfer job of the engine, for the comparison with OpenSSH's sftp and scp that
// Benchmarks/ssh_transfers.sh runs against the same local sshd and cipher.
//   bench_SSHTransferTiming <port> <user> <key> <sftp|scp> <get|put|get-many|put-many> <remote> <local>
// The "-many" jobs move every file of a folder. Prints the seconds the job took, login included as
// it is in OpenSSH's figures. Client options (known hosts, cipher) come from QARVO_SSH_EXTRA.
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Text/TransferCodeConverter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace qarvo;
namespace fs = std::filesystem;

namespace {

TransferCodeConverter binary(TransferCodeConverter::Direction direction) {
    return TransferCodeConverter(direction, false, KanjiCode::utf8n, KanjiCode::utf8n, false,
                                 TransferCodeConverter::LocalLineEnding::lf, false,
                                 TransferCodeConverter::HostLineEnding::lf);
}

void get(SSHRemote& remote, const std::string& path, const fs::path& target) {
    auto converter = binary(TransferCodeConverter::Direction::download);
    SSHLocalFileTransfer::download(remote, path, bytesOf(path), target, 0, converter, nullptr);
}

void put(SSHRemote& remote, const fs::path& source, const std::string& path) {
    auto converter = binary(TransferCodeConverter::Direction::upload);
    SSHLocalFileTransfer::upload(remote, source, path, bytesOf(path), 0, converter, nullptr);
}

void run(SSHRemote& remote, const std::string& job, const std::string& remotePath, const fs::path& local) {
    if (job == "get") return get(remote, remotePath, local);
    if (job == "put") return put(remote, local, remotePath);
    if (job == "get-many") {
        remote.changeDirectory(bytesOf(remotePath));
        fs::create_directories(local);
        std::vector<std::string> unsafe;
        for (const auto& item :
             SSHLocalFileTransfer::list(remote, true, HostType::auto_, KanjiCode::utf8n, unsafe))
            if (!item.isDirectory) get(remote, item.name, local / item.name);
        return;
    }
    if (job == "put-many") {
        remote.files().makeDirectory(bytesOf(remotePath));
        remote.changeDirectory(bytesOf(remotePath));
        for (const auto& entry : fs::directory_iterator(local))
            put(remote, entry.path(), entry.path().filename().string());
        return;
    }
    throw std::runtime_error("unknown job " + job);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: " << argv[0]
                  << " port user key sftp|scp get|put|get-many|put-many remote local\n";
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        auto master =
            SSHMaster::sharedMaster("127.0.0.1", std::stoi(argv[1]), argv[2], argv[3], 30, nullptr, nullptr);
        SSHRemote remote(std::string(argv[4]) == "sftp", master, false, nullptr, 30);
        run(remote, argv[5], argv[6], argv[7]);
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
