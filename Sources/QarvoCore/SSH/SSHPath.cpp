#include "SSH/SSHPath.h"

namespace qarvo {

Bytes SSHPath::absolute(const Bytes& cwd, const Bytes& path) {
    if (!path.empty() && path.front() == '/') return path;
    Bytes result = cwd;
    if (result.empty() || result.back() != '/') result.push_back('/');
    result.insert(result.end(), path.begin(), path.end());
    return result;
}

// Quotes and backslashes go outside the single quotes, escaped: fish reads \\ and \' inside single
// quotes as escapes, POSIX shells do not, and outside quotes both read them alike.
Bytes SSHPath::shellQuote(const Bytes& bytes) {
    Bytes quoted{'\''};
    for (std::uint8_t byte : bytes) {
        if (byte == '\'' || byte == '\\')
            quoted.insert(quoted.end(), {'\'', '\\', byte, '\''});
        else
            quoted.push_back(byte);
    }
    quoted.push_back('\'');
    return quoted;
}

Bytes SSHPath::lastComponent(const Bytes& path) {
    auto end = path.end();
    while (end != path.begin() && *(end - 1) == '/')
        --end;
    if (end == path.begin()) return path;
    auto start = end;
    while (start != path.begin() && *(start - 1) != '/')
        --start;
    return Bytes(start, end);
}

Bytes operator+(Bytes left, std::string_view right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes operator+(std::string_view left, const Bytes& right) {
    return bytesOf(left) + right;
}

} // namespace qarvo
