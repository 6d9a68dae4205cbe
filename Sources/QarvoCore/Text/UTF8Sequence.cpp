/*
 * Walks a byte string one UTF-8 sequence at a time, either to test it or to copy it with bad parts
 * replaced.
 */
#include "Text/UTF8Sequence.h"

namespace qarvo {

bool UTF8Sequence::isValid(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const UTF8Sequence sequence = starting(bytes, at);
        if (sequence.kind != Kind::complete) return false;
        at += sequence.length;
    }
    return true;
}

std::string UTF8Sequence::repaired(std::string_view bytes, std::size_t* replacements) {
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const UTF8Sequence sequence = starting(bytes, at);
        if (sequence.kind == Kind::complete) {
            result.append(bytes.substr(at, sequence.length));
        } else {
            // E3 81 41 gives one U+FFFD for E3 81, and the walk resumes at 41, which is kept as
            // "A".
            result.append("\xEF\xBF\xBD");
            if (replacements) ++*replacements;
        }
        at += sequence.length;
    }
    return result;
}

} // namespace qarvo
