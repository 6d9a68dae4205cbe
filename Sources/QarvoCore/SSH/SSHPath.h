#pragma once
// Remote paths as bytes in the host's file-name code: made absolute against the current folder,
// and quoted as one word for the remote shell.
#include "Platform/Bytes.h"

namespace qarvo {

struct SSHPath {
    // A path starting with "/" as it is; otherwise cwd, one "/" and the path. "." and ".." are
    // left for the server to resolve.
    static Bytes absolute(const Bytes& cwd, const Bytes& path);
    // One single-quoted shell word; an inner quote becomes '\'' (close, escaped quote, reopen).
    static Bytes shellQuote(const Bytes& bytes);
    // The last non-empty component ("/a/b/" gives "b"); the path itself when it has none.
    static Bytes lastComponent(const Bytes& path);
};

// Joins command pieces: ASCII text and quoted path bytes.
Bytes operator+(Bytes left, std::string_view right);
Bytes operator+(Bytes left, const Bytes& right);
Bytes operator+(std::string_view left, const Bytes& right);

} // namespace qarvo
