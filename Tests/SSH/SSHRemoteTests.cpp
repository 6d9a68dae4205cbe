/*
 * Feeds command outputs to the search for a marker line and compares the folder found after it, or
 * the lack of one when no marker was printed.
 */
#include "SSH/SSHRemote.h"

#include <gtest/gtest.h>

using namespace qarvo;

TEST(SSHRemoteFolder, TakesTheTextAfterTheMarkerAndDropsOnlyTheFinalLineEnd) {
    // A folder name may itself hold or end in a line feed, so a single LF or CRLF is removed:
    // "/x\n\n" gives "/x\n".
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"\nM\n/home/u\n", "/home/u"},
        {"Welcome!\nlast login\nM\n/home/u\n", "/home/u"},
        {"banner without line end\nM\n/home/u\n", "/home/u"},
        {"\nM\n/home/u\r\n", "/home/u"},
        {"\nM\n/srv/name ends in space \n", "/srv/name ends in space "},
        {"\nM\n/srv/two\nlines\n", "/srv/two\nlines"},
        {"\nM\n/srv/ends in a line break\n\n", "/srv/ends in a line break\n"},
        {"\nM\n/no/line/end", "/no/line/end"},
        {"/home/u\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, folder] : cases) {
        SCOPED_TRACE(output);
        const auto got = SSHRemote::folderAfterMarker(bytesOf(output), "M");
        ASSERT_EQ(got.has_value(), folder.has_value());
        if (got) {
            EXPECT_EQ(*got, bytesOf(*folder));
        }
    }
}
