// The walks' record of folders walked keeps folders apart exactly as their texts differ: a folder
// on the way to one walked is not walked itself, and empty names (a doubled or trailing "/") count.
#include "FTP/FolderSet.h"

#include <gtest/gtest.h>

using namespace qarvo;

TEST(FolderSet, KeepsEveryTextApart) {
    const struct {
        const char* folder;
        bool added;
    } steps[] = {
        {"/a/b", true},  {"/a/b", false}, {"/a", true},     {"/a/b/", true},      {"/a//b", true},
        {"a/b", true},   {"/", true},     {"/a/b/", false}, {"DISK:[A.B]", true}, {"DISK:[A.B]", false},
        {"/a/bc", true}, {"/ab", true},   {"/a", false},
    };
    FolderSet walked;
    for (const auto& step : steps)
        EXPECT_EQ(walked.insert(step.folder), step.added) << step.folder;
}
