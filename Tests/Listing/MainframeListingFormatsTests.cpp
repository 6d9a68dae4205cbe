/*
 * Feeds the listing parser sample lines from MVS, Stratus, VMS, iRMX and Tandem hosts and compares
 * the complete entries it returns. Most samples go through `expectLines`, which pairs one line
 * with one expected item, or with none where the line must be rejected. Stratus needs a whole
 * listing, since its headings give the lines their meaning. A size of -1 stands for a size that is
 * missing, unreadable or too large. Several formats are parsed both with and without naming the
 * host type, so that detection has to agree with the explicit choice.
 */
#include "ListingTestSupport.h"

using namespace qarvo;
using namespace qarvo::test;

TEST(MVSListing, PartitionedDataSetsAreFolders) {
    // PS gives a plain file and PO a folder. The numbers in the line, such as 80 and 3120, are not
    // byte sizes of the entry, so the size stays -1.
    expectLines({
        {"WORK01 3390 2024/01/05 1 15 FB 80 3120 PS USER.DATA.SET",
         FileItem{.name = "USER.DATA.SET", .size = -1, .date = local(2024, 1, 5), .hasTime = false}},
        {"WORK01 3390 2024/01/05 1 15 U 0 6144 PO USER.LOADLIB",
         FileItem{.name = "USER.LOADLIB", .isDirectory = true, .size = -1, .date = local(2024, 1, 5)}},
    });
}

TEST(StratusListing, SectionsDecideTheKindOfEntry) {
    // The line before the first heading and the one under "Links:" must both vanish. Sizes count
    // blocks of 4096 bytes: 4 gives 16384, while 9223372036854775807 is already the 64-bit
    // maximum, so multiplying it would overflow and the size becomes -1.
    const std::string listing = "m  1  24-01-05 09:07:30  before\n"
                                "Dirs: 1\n"
                                "m  0  24-01-05 09:07:30  adir\n"
                                "Files: 2\n"
                                "w  4  alice  24-01-05 09:07:30  file.txt\n"
                                "w  9223372036854775807  24-01-05 09:07:30  huge\n"
                                "Links: 1\n"
                                "m  0  24-01-05 09:07:30  link\n";
    const auto date = local(2024, 1, 5, 9, 7, 30);
    const std::vector<FileItem> expected = {
        {.name = "adir", .isDirectory = true, .size = -1, .date = date, .hasTime = true},
        {.name = "file.txt", .size = 16384, .date = date, .hasTime = true, .owner = "alice"},
        {.name = "huge", .size = -1, .date = date, .hasTime = true},
    };
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::stratus), expected);
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::auto_), expected);
}

TEST(VMSListing, FoldersLoseTheirSuffixAndBlocksBecomeBytes) {
    // The number before the slash counts blocks of 512 bytes, so 4/8 gives 2048. 99999999999999999
    // blocks would exceed 64 bits and give -1. A folder loses ".DIR;1", while a file keeps its
    // version ";1". The month must be in capitals, so "5-Jan-2024" yields no entry.
    const std::vector<LineCase> cases = {
        {"FILE.TXT;1            4/8        5-JAN-2024 09:07:00  [GROUP,OWNER]  (RWED,RWED,RE,)",
         FileItem{.name = "FILE.TXT;1", .size = 2048, .date = local(2024, 1, 5, 9, 7), .hasTime = true}},
        {"SUBDIR.DIR;1  1/3  05-JAN-2024 09:07:00  [G,O]  (RWE,RWE,RE,E)",
         FileItem{.name = "SUBDIR",
                  .isDirectory = true,
                  .size = 512,
                  .date = local(2024, 1, 5, 9, 7),
                  .hasTime = true}},
        {"BIG.DAT;1  99999999999999999/1  5-JAN-2024 09:07:00  [G,O]",
         FileItem{.name = "BIG.DAT;1", .size = -1, .date = local(2024, 1, 5, 9, 7), .hasTime = true}},
        {"FILE.TXT;1  4/8  5-Jan-2024 09:07:00  [G,O]", std::nullopt},
    };
    expectLines(cases);
    expectLines(cases, HostType::vms);
}

TEST(IRMXListing, SizesWithCommasAndOwnersWithSpaces) {
    const auto date = local(2024, 1, 5);
    // The size is the third value before the owner, read without its commas: "12,345" gives 12345,
    // and a lone comma has no digits and gives -1. DR marks a folder, whose size 0 is kept. The
    // years 24, 2024 and 124 all mean 2024, the last one counted from 1900.
    const std::vector<LineCase> cases = {
        {"report.txt  10  1  12,345  12,800  3  THE WORLD  05 JAN 24",
         FileItem{.name = "report.txt", .size = 12345, .date = date, .hasTime = false, .owner = "THE WORLD"}},
        {"SUBDIR DR  1  0  0  3  WORLD  05 JAN 2024",
         FileItem{.name = "SUBDIR", .isDirectory = true, .size = 0, .date = date, .owner = "WORLD"}},
        {"odd  1  ,  0  3  WORLD  05 JAN 124",
         FileItem{.name = "odd", .size = -1, .date = date, .owner = "WORLD"}},
    };
    expectLines(cases);
    expectLines(cases, HostType::irmx);
}

TEST(TandemListing, CarriesTheFileCode) {
    const auto date = local(2024, 1, 5, 9, 7, 30);
    // The code is found with or without the letter O in front of it, and 0 is a code like any
    // other. An owner may be a number pair, a dotted name or two words, and the text after it is
    // not part of the owner.
    expectLines({
        {"EDITFILE  101  1234  5-Jan-24 09:07:30  255,255 ncnc", FileItem{.name = "EDITFILE",
                                                                          .size = 1234,
                                                                          .date = date,
                                                                          .hasTime = true,
                                                                          .owner = "255,255",
                                                                          .fileCode = 101}},
        {"EDITFILE O 101 1234 5-Jan-24 09:07:30 SUPER.USER x", FileItem{.name = "EDITFILE",
                                                                        .size = 1234,
                                                                        .date = date,
                                                                        .hasTime = true,
                                                                        .owner = "SUPER.USER",
                                                                        .fileCode = 101}},
        {"F 0 10 05-Jan-2024 09:07:30 THE OWNER  last",
         FileItem{
             .name = "F", .size = 10, .date = date, .hasTime = true, .owner = "THE OWNER", .fileCode = 0}},
    });
    // Parses a single line with the host type given, this time with a one-word owner.
    EXPECT_EQ(
        ListParser::parseLine("EDITFILE 101 1234 5-Jan-24 09:07:30 OWNER x", testNow(), HostType::tandem)
            ->fileCode,
        101);
}
