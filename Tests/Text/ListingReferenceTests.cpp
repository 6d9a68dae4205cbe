// The parser's shortcuts against ICU's expressions on the seed corpus of real-looking listings
// (the fuzz target's seeds), so that every build checks them, not only a fuzzing run.
#include "ListingReferenceCheck.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>

using qarvo::test::ListingReferenceCheck;

TEST(ListingReference, ShortcutsAgreeWithTheExpressionsOnTheSeedCorpus) {
    const std::filesystem::path corpus = std::filesystem::path(QARVO_TEST_FIXTURES) / "ListingCorpus";
    size_t listings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ListingReferenceCheck::firstDisagreement(listing), std::nullopt);
        ++listings;
    }
    EXPECT_GE(listings, 5u);
}
