#pragma once
// The certificates the user accepted during this run, each for one host only. Never written to
// disk; one lock, never held while the user is asked.
#include <string>

namespace qarvo {

struct AcceptedCertificates {
    static bool contains(const std::string& host, const std::string& sha256Hex);
    static void insert(const std::string& host, const std::string& sha256Hex);
};

} // namespace qarvo
