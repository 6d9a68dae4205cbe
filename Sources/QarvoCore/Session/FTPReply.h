#pragma once
// One reply of an FTP server: its code and every line read for it, joined by "\n".
#include <string>
#include <vector>

namespace qarvo {

struct FTPReply {
    int code = 0;
    std::string text;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        out.push_back(text.substr(start));
        return out;
    }
    bool isPreliminary() const { return code >= 100 && code <= 199; }
    bool isComplete() const { return code >= 200 && code <= 299; }
    bool isPositive() const { return code >= 100 && code <= 399; }
};

} // namespace qarvo
