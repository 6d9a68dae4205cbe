#pragma once
// The run's message language: Japanese or English, chosen once per process, and `L`, which picks
// the text of a Japanese/English pair.
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct AppLanguage {
    static inline const std::string settingKey = "QarvoLanguage";

    // The stored choice: "auto", "ja" or "en" ("auto" when nothing is stored).
    static std::string setting();
    // Stores the choice without any check; the running process keeps its language.
    static void setSetting(const std::string& choice);
    // Worked out at the first call and fixed for the life of the process.
    static bool isJapanese();

    // The decision itself: the QARVO_LANG value when present, else the stored choice, where
    // "auto" follows the first preferred language ("ja" when there is none).
    static bool decide(const std::optional<std::string>& environmentValue, const std::string& choice,
                       const std::vector<std::string>& preferredLanguages);
    // The user's preferred languages as the system reports them: LANGUAGE, then LC_ALL,
    // LC_MESSAGES and LANG.
    static std::vector<std::string> preferredLanguages();
};

// The Japanese text when the run shows Japanese, else the English one.
inline const std::string& L(const std::string& japanese, const std::string& english) {
    return AppLanguage::isJapanese() ? japanese : english;
}

// One entry of a subsystem's message table: a fixed Japanese/English pair.
struct LocalizedText {
    const char* japanese;
    const char* english;
    std::string text() const { return AppLanguage::isJapanese() ? japanese : english; }
};

} // namespace qarvo
