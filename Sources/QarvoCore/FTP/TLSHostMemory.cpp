/*
 * Stores host keys as the lines of a text file, read afresh for each lookup and rewritten whole
 * when a key is added.
 */
#include "FTP/TLSHostMemory.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace qarvo {
namespace {

// Held by contains() and insert() over the whole file access, so that two threads adding keys do
// not overwrite each other's.
std::mutex storeLock;

// Called with storeLock held. A file that cannot be opened counts as an empty set.
std::set<std::string> readKeys() {
    std::set<std::string> keys;
    std::ifstream in(TLSHostMemory::file());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) keys.insert(line);
    return keys;
}

} // namespace

std::filesystem::path TLSHostMemory::file() {
    return AppPaths::applicationSupport() / "tls-hosts";
}

std::string TLSHostMemory::key(const std::string& host, long port) {
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower + ":" + std::to_string(port);
}

bool TLSHostMemory::contains(const std::string& key) {
    std::lock_guard guard(storeLock);
    return readKeys().count(key) > 0;
}

void TLSHostMemory::insert(const std::string& key) {
    std::lock_guard guard(storeLock);
    auto keys = readKeys();
    // A known key ends here, without a write.
    if (!keys.insert(key).second) return;
    std::ostringstream out;
    for (const auto& k : keys)
        out << k << '\n';
    AtomicFile::write(file(), out.str(), 0600);
}

} // namespace qarvo
