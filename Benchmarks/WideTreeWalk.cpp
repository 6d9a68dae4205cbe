// The cost of walking a hostile tree: a scripted server (in a process of its own) shows two
// subfolders in every folder, an endless, ever wider tree, and the download walk and the mirror
// walk each go on at the first question (100,000 folders) and stop at the second (200,000). The
// program prints, for each walk, the seconds it took and the memory it held at 200,000 folders:
// the heap the program's own operator new counts, and the process's resident size.
//   bench_WideTreeWalk [download|mirror]...   (both when none is named)
#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "FTPTestSession.h"
#include "Support/HeapCount.h"
#include "Text/FileItem.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/MirrorWalk.h"
#include "WideTreePeer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

using namespace qarvo;
using namespace qarvo::test;
using qarvo::bench::HeapCount;

namespace {

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// The server runs in a child process, so that only the walk's memory is counted here. Returns its
// port; the child ends with this process.
int startServer() {
    int channel[2];
    if (::pipe(channel) != 0) std::exit(1);
    if (::fork() == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        auto peer = wideTreePeer(2);
        const int port = peer->port();
        if (::write(channel[1], &port, sizeof port) != sizeof port) std::_Exit(1);
        for (;;)
            ::pause();
    }
    int port = 0;
    if (::read(channel[0], &port, sizeof port) != sizeof port) std::exit(1);
    return port;
}

struct Figures {
    double seconds = 0;
    long long heap = 0;
    long long resident = 0;
};

// Goes on at the first question, and notes the memory and stops at the second.
RemoteTreeWalk::Watch watch(Figures& figures, long long heapBefore) {
    return {.goOn = [&figures, heapBefore](std::size_t) {
        if (figures.heap) return false;
        if (figures.resident == 0) {
            figures.resident = -1;
            return true;
        }
        figures.heap = HeapCount::now() - heapBefore;
        figures.resident = residentBytes();
        return false;
    }};
}

Figures run(const std::string& which, int port) {
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", port, "alice"), testOptions(60), log);
    // The log's lines would be counted as the walk's memory.
    client->log = [](LogKind, const std::string&) {};
    client->connect("pw");
    Figures figures;
    const long long heapBefore = HeapCount::now();
    RemoteTreeWalk::Watch walkWatch = watch(figures, heapBefore);
    const auto start = std::chrono::steady_clock::now();
    try {
        if (which == "download") {
            DownloadRequest::Walk settings{.base = "/nonexistent", .watch = &walkWatch};
            DownloadRequest::walk(*client,
                                  DownloadRequest::choose({FileItem{.name = "top", .isDirectory = true}}, {}),
                                  settings);
        } else {
            MirrorWalk::remote(*client, true, &walkWatch);
        }
    } catch (const FTPError& error) {
        std::cerr << which << ": " << error.message() << "\n";
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client->disconnect();
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> walks(argv + 1, argv + argc);
    if (walks.empty()) walks = {"download", "mirror"};
    const int port = startServer();
    for (const std::string& which : walks) {
        const Figures f = run(which, port);
        std::printf(
            "%s walk: 200000 folders in %.1f s; heap %.0f MiB (%.0f bytes a folder), resident %.0f MiB\n",
            which.c_str(), f.seconds, f.heap / 1048576.0, f.heap / 200000.0, f.resident / 1048576.0);
    }
    return 0;
}
