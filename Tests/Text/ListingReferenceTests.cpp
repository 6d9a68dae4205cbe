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

// "$" steps over a final VT or FF as over a line end, and the other Unicode line ends split the
// listing before the formats see it, as the parser splits it.
TEST(ListingReference, ShortcutsAgreeWithTheExpressionsOnOtherLineEnds) {
    const std::string listings[] = {
        "A \v",
        "FOO.TXT;1 \f",
        "A \v\v",
        "A \v ",
        "A \xC2\x85",
        "A \xE2\x80\xA8" "B 1-JAN-2000",
        "FOO.TXT;1 \xE2\x80\xA9" "2 1-JAN-2000 12:00\n",
    };
    for (const std::string& listing : listings) {
        SCOPED_TRACE(listing);
        EXPECT_EQ(ListingReferenceCheck::firstDisagreement(listing), std::nullopt);
    }
}
