#pragma once
// The FTP server a self-test or screenshot mode logs in to, given as one variable of the form
// host:port:user:password. Pieces are split at every ":" with empty ones dropped, so neither a
// piece with a ":" nor an empty piece can be given; a port that is not a number means 21.
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct ServerValue {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;

    static std::vector<std::string> pieces(const std::string& text);
    static int portNumber(const std::string& piece);
    // Only a value of exactly four pieces (the screenshot modes and the scenario self-test).
    static std::optional<ServerValue> exactlyFour(const std::string& text);
    // The first four pieces of a value that has at least four; a shorter one gives nothing.
    static std::optional<ServerValue> firstFour(const std::string& text);
};

} // namespace qarvo
