/*
 * Settles the message language once per process and answers from that result afterwards.
 * isJapanese() gathers the environment value, the stored choice and the system's list, and
 * decide() weighs them without reading anything itself, so it can be called with made-up inputs.
 */
#include "Settings/AppLanguage.h"

#include "Platform/UserDefaults.h"

#include <cstdlib>
#include <mutex>

namespace qarvo {

namespace {
// A case-sensitive prefix test, so both "ja" and "ja_JP.UTF-8" match.
bool startsWithJa(const std::string& text) {
    return text.starts_with("ja");
}
} // namespace

std::string AppLanguage::setting() {
    return UserDefaults::shared().string(settingKey, "auto");
}

void AppLanguage::setSetting(const std::string& choice) {
    UserDefaults::shared().set(settingKey, choice);
}

bool AppLanguage::decide(const std::optional<std::string>& environmentValue, const std::string& choice,
                         const std::vector<std::string>& preferredLanguages) {
    // A variable that is present but empty still decides, and gives English.
    if (environmentValue) return startsWithJa(*environmentValue);
    if (choice == "auto") return preferredLanguages.empty() || startsWithJa(preferredLanguages.front());
    return startsWithJa(choice);
}

std::vector<std::string> AppLanguage::preferredLanguages() {
    std::vector<std::string> list;
    if (const char* language = std::getenv("LANGUAGE"); language && *language) {
        std::string all = language;
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            // Skips empty entries: "ja::en" yields "ja" and "en".
            if (end > start) list.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list.push_back(value);
            // Only the first non-empty variable counts, as in the POSIX locale lookup.
            break;
        }
    }
    return list;
}

bool AppLanguage::isJapanese() {
    static std::once_flag once;
    static bool japanese = false;
    // Threads that arrive during the first call wait here, so none reads the flag before it is
    // set.
    std::call_once(once, [] {
        const char* env = std::getenv("QARVO_LANG");
        std::optional<std::string> environmentValue = env ? std::optional<std::string>(env) : std::nullopt;
        // The stored choice and the system's list are only looked at when the variable is absent.
        japanese = environmentValue ? decide(environmentValue, {}, {})
                                    : decide(std::nullopt, setting(), preferredLanguages());
    });
    return japanese;
}

} // namespace qarvo
