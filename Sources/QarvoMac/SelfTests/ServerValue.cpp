/*
 * Cuts a colon-separated value into its non-empty pieces and builds a login from the first four,
 * with an unusable port replaced by 21.
 */
#include "SelfTests/ServerValue.h"

#include <charconv>

namespace qarvo {

std::vector<std::string> ServerValue::pieces(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further colon, npos becomes the text's length, so the last piece is taken and
        // start then passes the end: "a::b" gives a and b.
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// The whole piece must be a number: "21x" and "70000" give 21, while "0" is kept.
int ServerValue::portNumber(const std::string& piece) {
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || value < 0 || value > 65535) return 21;
    return value;
}

std::optional<ServerValue> ServerValue::firstFour(const std::string& text) {
    const std::vector<std::string> given = pieces(text);
    if (given.size() < 4) return std::nullopt;
    return ServerValue{given[0], portNumber(given[1]), given[2], given[3]};
}

std::optional<ServerValue> ServerValue::exactlyFour(const std::string& text) {
    if (pieces(text).size() != 4) return std::nullopt;
    return firstFour(text);
}

} // namespace qarvo
