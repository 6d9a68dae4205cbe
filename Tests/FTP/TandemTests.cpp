/*
 * Checks what is appended to a STOR for a Tandem server, and the helpers for extents, folder names
 * and file codes. A binary upload gets its code, and from 56,025,088 bytes the three extent values
 * too; an ASCII one gets nothing.
 */
#include "FTP/Tandem.h"

#include <gtest/gtest.h>

using qarvo::Tandem;

TEST(Tandem, StorSuffixCarriesCodeAndExtentsFromTheThreshold) {
    struct Case {
        int code;
        std::int64_t size;
        bool ascii;
        std::string suffix;
    };
    for (const Case& c : std::initializer_list<Case>{
             {180, 1000, false, ",180"},
             {180, 1000, true, ""},
             {0, 56'025'087, false, ",0"},
             {0, 56'025'088, false, ",0,37,37,978"},
             {0, 150'220'800, false, ",0,100,100,978"},
             {101, 150'220'800, true, ""},
         })
        EXPECT_EQ(Tandem::storSuffix(c.code, c.size, c.ascii), c.suffix) << c.size;
}

TEST(Tandem, ExtentsGuardianPathsAndTextCode) {
    // Small files have extents as well, but storSuffix leaves them out: one byte below the
    // threshold the suffix is still ",0".
    EXPECT_EQ(Tandem::extents(0), (Tandem::Extents{4, 28, 978}));
    EXPECT_EQ(Tandem::extents(56'025'088), (Tandem::Extents{37, 37, 978}));
    EXPECT_TRUE(Tandem::isGuardian("$DATA.SUBVOL"));
    EXPECT_FALSE(Tandem::isGuardian("")) << "an unnamed folder";
    EXPECT_FALSE(Tandem::isGuardian("/"));
    EXPECT_TRUE(Tandem::isAscii(101));
    EXPECT_FALSE(Tandem::isAscii(100));
    EXPECT_FALSE(Tandem::isAscii(0));
    // A file without a code is not taken as text.
    EXPECT_FALSE(Tandem::isAscii(std::nullopt));
}
