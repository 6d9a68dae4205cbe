#pragma once
// One converter of the system's iconv between two named encodings, closed with the object. A
// converter keeps state, so every conversion starts afresh and calls are serialised.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

class IconvConverter {
public:
    IconvConverter(const char* to, const char* from);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // The whole input converted, or none when the system lacks the encodings, the input does not
    // convert, or the output would take more than `room` bytes.
    std::optional<std::string> convert(std::string_view input, std::size_t room);

private:
    void* descriptor_; // an iconv_t, kept out of this header
    std::mutex mutex_;
};

} // namespace qarvo
