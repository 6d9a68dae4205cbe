/*
 * Checks how the interface language is chosen from an environment value, the stored choice and the
 * system's preferred languages, first as a pure function over a table. A second test uses a
 * temporary home to show that storing a choice leaves the running language alone.
 */
#include "Settings/AppLanguage.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

TEST(AppLanguage, DecisionTable) {
    using Env = std::optional<std::string>;
    struct Case {
        Env environment;
        std::string choice;
        std::vector<std::string> preferred;
        bool japanese;
    };
    // A set environment value decides alone, even when empty. Values count as Japanese by a
    // lower-case "ja" at their start, so "JA" does not. An empty list of preferred languages gives
    // Japanese.
    const Case cases[] = {
        {"en", "ja", {"ja-JP"}, false},
        {"", "ja", {"ja-JP"}, false},
        {"auto", "auto", {"ja-JP"}, false}, // the variable has no automatic value
        {"JA", "auto", {}, false},
        {"ja_JP.UTF-8", "en", {"en-US"}, true},
        {std::nullopt, "auto", {"en-JP", "ja-JP"}, false}, // only the first preferred language counts
        {std::nullopt, "auto", {"ja-JP", "en-US"}, true},
        {std::nullopt, "auto", {}, true},
        {std::nullopt, "AUTO", {"ja-JP"}, false},
        {std::nullopt, "japanese", {"en-US"}, true},
        {std::nullopt, "ja", {"en-US"}, true},
        {std::nullopt, "en", {"ja-JP"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.value_or("(unset)") + " / " + c.choice);
        EXPECT_EQ(AppLanguage::decide(c.environment, c.choice, c.preferred), c.japanese);
    }
}

TEST(AppLanguage, StoredChoiceDefaultsToAutoAndNeverChangesTheRunningLanguage) {
    test::TempHome home;
    EXPECT_EQ(AppLanguage::setting(), "auto");
    const bool japanese = AppLanguage::isJapanese();
    // Stores the opposite of the running language, so a switch during the run would show below.
    AppLanguage::setSetting(japanese ? "en" : "ja");
    EXPECT_EQ(AppLanguage::setting(), japanese ? "en" : "ja");
    EXPECT_EQ(AppLanguage::isJapanese(), japanese);
    EXPECT_EQ(L("日本語", "English"), japanese ? "日本語" : "English");
}

} // namespace
} // namespace qarvo
