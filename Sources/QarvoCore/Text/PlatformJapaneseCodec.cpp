#include "Text/PlatformJapaneseCodec.h"

#include <algorithm>
#include <iconv.h>
#include <mutex>

namespace qarvo {

namespace {

// One iconv descriptor to UTF-32; a descriptor keeps state, so calls are serialised.
class IconvToScalar {
public:
    explicit IconvToScalar(const char* from) : descriptor_(iconv_open("UTF-32LE", from)) {}
    ~IconvToScalar() {
        if (descriptor_ != invalid()) iconv_close(descriptor_);
    }
    IconvToScalar(const IconvToScalar&) = delete;
    IconvToScalar& operator=(const IconvToScalar&) = delete;

    char32_t decodeOne(std::span<const std::uint8_t> bytes) {
        if (descriptor_ == invalid()) return 0;
        std::lock_guard lock(mutex_);
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        char input[8];
        const std::size_t length = std::min(bytes.size(), sizeof input);
        std::copy_n(bytes.begin(), length, input);
        unsigned char output[16];
        char* in = input;
        char* out = reinterpret_cast<char*>(output);
        std::size_t inLeft = length;
        std::size_t outLeft = sizeof output;
        if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return 0;
        if (inLeft != 0 || sizeof output - outLeft != 4) return 0;
        return static_cast<char32_t>(output[0] | output[1] << 8 | output[2] << 16 | output[3] << 24);
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t descriptor_;
    std::mutex mutex_;
};

} // namespace

char32_t PlatformJapaneseCodec::decodeCP932(std::span<const std::uint8_t> bytes) {
    static IconvToScalar codec("CP932");
    return codec.decodeOne(bytes);
}

char32_t PlatformJapaneseCodec::decodeEUCJP(std::span<const std::uint8_t> bytes) {
    static IconvToScalar codec("EUC-JP");
    return codec.decodeOne(bytes);
}

} // namespace qarvo
