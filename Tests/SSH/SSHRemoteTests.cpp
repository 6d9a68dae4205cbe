#include "SSH/SSHRemote.h"

#include <gtest/gtest.h>

using namespace qarvo;

TEST(SSHRemoteLastLine, TakesTheLineAfterAnyBannerAndDropsOnlyTheLineEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u\n", "/home/u"},
        {"Welcome!\nlast login\n/home/u\n", "/home/u"},
        {"/home/u\r\n", "/home/u"},
        {"/srv/name ends in space \n", "/srv/name ends in space "},
        {"/no/line/end", "/no/line/end"},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& [output, line] : cases) {
        SCOPED_TRACE(output);
        EXPECT_EQ(SSHRemote::lastLine(bytesOf(output)), bytesOf(line));
    }
}
