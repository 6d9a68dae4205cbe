#include "Settings/Wildcard.h"

#include <gtest/gtest.h>

namespace qarvo {
namespace {

TEST(Wildcard, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"*.txt", "README.TXT", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "atxt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*a*b", "xxaxxb", true},
        {"*a*b", "ab", true},
        {"*a*b", "ba", false},
        {"a*b", "a*xb", false}, // the pattern's star meets the name's star as an ordinary character
        {"a*b", "a-xb", true},
        {"abc**", "abc", true},
        {"[ab]", "[ab]", true},
        {"[ab]", "a", false},
        {"caf\xC3\xA9.TXT", "CAFE\xCC\x81.txt", true}, // precomposed and combining forms, any case
        {"?.txt", "e\xCC\x81.txt", true},              // a combining sequence is one character
        {"\xE6\x97\xA5*", "\xE6\x97\xA5\xE6\x9C\xAC.txt", true},
        {"a?b", "a\r\nb", true}, // CR LF is one character, in plain ASCII as elsewhere
        {"a??b", "a\r\nb", false},
        {"a?b", "a\n\rb", false},
        {"\xE2\x84\xAA*", "kelvin", true}, // the Kelvin sign lower-cases to an ASCII k
        {"K*", "\xE2\x84\xAA", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(Wildcard::match(c.pattern, c.name), c.matches);
    }
}

} // namespace
} // namespace qarvo
