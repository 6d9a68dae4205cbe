/*
 * Converts each input in one pass into a buffer of fixed size, under a lock because calls share
 * the descriptor's state.
 */
#include "Text/IconvConverter.h"

#include <iconv.h>

namespace qarvo {

namespace {

const iconv_t invalid = reinterpret_cast<iconv_t>(-1);
const std::size_t failed = static_cast<std::size_t>(-1);

} // namespace

IconvConverter::IconvConverter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}

IconvConverter::~IconvConverter() {
    if (descriptor_ != invalid) iconv_close(descriptor_);
}

std::optional<std::string> IconvConverter::convert(std::string_view input, std::size_t room) {
    if (descriptor_ == invalid) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Null buffers reset the descriptor, so an earlier failed call cannot affect this one.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string source(input);
    std::string output(room, '\0');
    char* in = source.data();
    std::size_t inLeft = source.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == failed) return std::nullopt;
    // A stateful encoding may still owe bytes, such as the escape back to ASCII; they count
    // against `room` too.
    if (iconv(descriptor_, nullptr, nullptr, &out, &outLeft) == failed) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace qarvo
