// The memory a very large folder listing costs: a scripted server sends a Unix listing of
// QARVO_BENCH_LISTING_MB megabytes (default 128) over a passive data connection, and the program
// prints the peak of the memory the program holds on its heap while it lists, as a multiple of the
// listing's size, and the time the listing took. The heap is counted by the program's own operator
// new, so the figure means the same in a build with or without a sanitizer. The server writes its
// lines as it goes, so it adds next to nothing.
#include "FTP/FTPClient.h"
#include "FTPTestSession.h"
#include "Support/HeapCount.h"
#include "Text/FileItem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

using namespace qarvo;
using namespace qarvo::test;
using qarvo::bench::HeapCount;

namespace {

void sendListing(int fd, long long bytes) {
    std::string chunk;
    char line[160];
    for (long long sent = 0, n = 0; sent < bytes; ++n) {
        const int length = std::snprintf(line, sizeof line,
                                         "-rw-r--r--   1 owner    group    %10lld Mar  4 12:%02lld "
                                         "file-with-a-longer-name-%09lld.dat\r\n",
                                         n * 7919 % 100000000, n % 60, n);
        chunk.append(line, static_cast<size_t>(length));
        sent += length;
        if (chunk.size() > (1 << 20) || sent >= bytes) {
            sendAll(fd, chunk);
            chunk.clear();
        }
    }
    ::close(fd);
}

} // namespace

int main() {
    const char* size = std::getenv("QARVO_BENCH_LISTING_MB");
    const long long listingBytes = (size ? std::atoll(size) : 128) << 20;
    ScriptedPeer peer([&](ScriptedPeer::Connection& c) {
        LoopbackListener data;
        serveAfterLogin(c, [&](const std::string& line) {
            if (line == "PASV") {
                c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
            } else if (line == "LIST") {
                c.send("150 Here it comes\r\n");
                sendListing(data.accept(20000), listingBytes);
                c.send("226 Done\r\n");
            } else {
                return false;
            }
            return true;
        });
    });
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), testOptions(60), log);
    try {
        client->connect("pw");
        const long long before = HeapCount::now();
        HeapCount::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const auto items = client->list(false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long peak = HeapCount::peak() - before;
        std::printf("listing %lld MiB, %zu entries, %.2f s, peak memory %.0f MiB = %.2f x the listing\n",
                    listingBytes >> 20, items.size(), seconds, peak / 1048576.0,
                    static_cast<double>(peak) / static_cast<double>(listingBytes));
        client->disconnect();
    } catch (const FTPError& error) {
        std::cerr << error.message() << "\n";
        return 1;
    }
    return 0;
}
