#pragma once
// The FTP hosts where a TLS login once worked, so that a later plain answer to AUTH (a stripped
// or downgraded connection) is refused instead of sending the password in clear. Kept in its own
// file in the application-data folder, never in the host store or any exported settings.
#include <filesystem>
#include <string>

namespace qarvo {

struct TLSHostMemory {
    // "tls-hosts" in the application-data folder.
    static std::filesystem::path file();
    // The key of a host: its name in lower case and its port.
    static std::string key(const std::string& host, long port);
    static bool contains(const std::string& key);
    // Adds the key; a store that cannot be written is logged by the caller, never fatal.
    static void insert(const std::string& key);
};

} // namespace qarvo
