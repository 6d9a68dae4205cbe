/*
 * Copies complete UTF-8 sequences as they are and replaces other bytes with U+FFFD, so the bytes
 * 61 FF 62 become five: one, three and one. The text can therefore grow beyond the size reserved.
 */
#include "SSH/LossyUTF8.h"

#include "Text/UTF8Sequence.h"

namespace qarvo {

std::string lossyUTF8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const UTF8Sequence sequence = UTF8Sequence::starting(bytes, i);
        if (sequence.kind == UTF8Sequence::Kind::complete) {
            text.append(bytes.substr(i, sequence.length));
            i += sequence.length;
        } else {
            // Each byte of a broken sequence gets its own replacement.
            text += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return text;
}

std::string lossyUTF8(std::span<const std::uint8_t> bytes) {
    return lossyUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace qarvo
