// Times one writer (or the import) of a host tree whose groups nest DEPTH levels deep, each group
// holding a host and the next group, and reports the wall time, the output size and the peak
// resident memory beside the memory the tree alone takes. One writer per run, so each peak is its
// own:  bench_DeepHostTreeTiming ini|filezilla|winscp|json|import DEPTH
#include "Settings/HostStore.h"
#include "SettingsFiles/FileZillaExport.h"
#include "SettingsFiles/SettingsIO.h"
#include "SettingsFiles/WinSCPExport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace qarvo;

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::vector<HostNode> nestedTree(int depth) {
    HostSetting host;
    host.hostAdrs = "ftp.example.com";
    host.userName = "user";
    // Built by moves only: a braced list would copy each subtree, once per level.
    std::vector<HostNode> nodes;
    nodes.push_back(HostNode::host(host));
    for (int level = depth; level-- > 0;) {
        host.hostName = "h" + std::to_string(level);
        std::vector<HostNode> outer;
        outer.push_back(HostNode::host(host));
        outer.push_back(HostNode::group("g" + std::to_string(level), std::move(nodes)));
        nodes = std::move(outer);
    }
    return nodes;
}

// The same tree as a settings file, as an import reads it.
std::string nestedIni(int depth) {
    std::string text =
        "[Qarvo]\nVersion=1989\n[Qarvo\\Options]\nSetNum=" + std::to_string(2 * depth + 1) + "\n";
    for (int level = 0; level < depth; ++level) {
        const auto key = [&](int number) { return "[Qarvo\\Options\\Host" + std::to_string(number) + "]\n"; };
        text +=
            key(2 * level) + "Set=" + std::to_string(level) + "\nHostName=h" + std::to_string(level) + "\n";
        text += key(2 * level + 1) + "Set=" + std::to_string(0x8000 | level) + "\nHostName=g" +
                std::to_string(level) + "\n";
    }
    return text + "[Qarvo\\Options\\Host" + std::to_string(2 * depth) + "]\nSet=" + std::to_string(depth) +
           "\n";
}

std::size_t run(const std::string& writer, const std::vector<HostNode>& nodes, const std::string& ini) {
    const SettingsIO::PasswordSource password = [](const HostSetting&) { return std::string("secret"); };
    if (writer == "ini")
        return SettingsIO::exportIni(nodes, HostSetting(), Options(), password, "", false, 0).size();
    if (writer == "filezilla") return SettingsIO::fileZillaXML(nodes, password, 0, true).size();
    if (writer == "winscp") return SettingsIO::winSCPIni(nodes, password, Options(), true).size();
    if (writer == "json") return HostStore::encode(nodes, HostSetting()).size();
    try {
        return SettingsIO::importSettings(ini, false, [](int) { return std::nullopt; }).nodes.size();
    } catch (const SettingsIOError& error) {
        std::printf("import refused: %s\n", error.what());
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ini|filezilla|winscp|json|import DEPTH\n", argv[0]);
        return 2;
    }
    const std::string writer = argv[1];
    const int depth = std::stoi(argv[2]);
    const std::vector<HostNode> nodes = writer == "import" ? std::vector<HostNode>() : nestedTree(depth);
    const std::string ini = writer == "import" ? nestedIni(depth) : std::string();
    const long before = peakKiB();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t size = run(writer, nodes, ini);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%s depth %d: %.3f s, %zu bytes out, peak %ld KiB (%ld KiB before writing)\n", writer.c_str(),
                depth, seconds.count(), size, peakKiB(), before);
    std::fflush(stdout);
    // Freeing a tree this deep recurses once per level; the process ends without it.
    _exit(0);
}
