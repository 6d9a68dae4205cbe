// Times the remote total size or the recursive delete of one folder, as the window's commands run
// them on the connection queue, and prints the seconds (and the total for "du").
//   bench_TreeCommandTiming ftp|sftp PORT USER PASSWORD|KEYFILE du|rm PARENT TREE
// PARENT: the remote folder that holds TREE. SFTP takes its client options from QARVO_SSH_EXTRA.
#include "Commands/AttributeCommands.h"
#include "Commands/ItemCommands.h"
#include "Commands/RemoteTreeWalk.h"
#include "FTP/FTPClient.h"

#include <chrono>
#include <iostream>

using namespace qarvo;

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: " << argv[0] << " ftp|sftp PORT USER PASSWORD|KEYFILE du|rm PARENT TREE\n";
        return 2;
    }
    const bool sftp = std::string(argv[1]) == "sftp";
    HostSetting host;
    host.hostAdrs = "127.0.0.1";
    host.port = std::stoi(argv[2]);
    host.userName = argv[3];
    host.sshProtocol = sftp ? HostSetting::protocolSFTP : HostSetting::protocolFTP;
    // Plain FTP, as the peer it is measured against speaks it.
    host.useFTPES = host.useFTPIS = false;
    if (sftp) host.sshKeyFile = argv[4];
    FTPClient session(host);
    session.log = [](LogKind kind, const std::string& text) {
        if (kind == LogKind::error) std::cerr << text << "\n";
    };
    try {
        session.connect(sftp ? "" : argv[4]);
        session.changeDirectory(argv[6]);
        FileItem tree;
        tree.name = argv[7];
        tree.isDirectory = true;
        const auto start = std::chrono::steady_clock::now();
        RemoteTreeWalk walk(session);
        std::int64_t total = 0;
        if (std::string(argv[5]) == "du")
            AttributeCommands::totalSizeWork(session, walk, {tree}, total);
        else
            ItemCommands::deleteRemoteItem(session, walk, tree);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::cout << seconds.count() << (total ? " " + std::to_string(total) : "") << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    session.disconnect();
    return 0;
}
