/*
 * Pins which strings pass as a single path component: the empty string, the two dot entries and
 * names holding a slash or a NUL byte fail, while unusual names such as three dots or a backslash
 * pass.
 */
#include "Platform/SafeName.h"

#include <gtest/gtest.h>
#include <string>

using qarvo::SafeName;

TEST(SafeName, AcceptsOnlyOnePathComponent) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"file.txt", true},
        {"with space ", true},
        {"...", true},
        {".hidden", true},
        {"a\\b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {"dir/", false},
        {"../x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeName::isSingleComponent(c.name), c.safe);
    }
}
