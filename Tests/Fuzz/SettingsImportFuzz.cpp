// Settings files come from anywhere (a colleague's export, a download): reading one must never
// crash, hang or allocate without bound, whatever the bytes. Exercises both the INI and the
// registry-export readers, the master-password check and the settings reader.
#include "SettingsFiles/SettingsIO.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int attempts = 0;
    try {
        qarvo::SettingsIO::importSettings(bytes, true, [&](int) -> std::optional<std::string> {
            if (++attempts > 2) return std::nullopt;
            return std::string("fuzz");
        });
    } catch (const qarvo::SettingsIOError&) {
    }
    return 0;
}
