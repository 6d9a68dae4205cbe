/*
 * Gives ListParser single lines and whole listings in the MVS, Stratus, VMS, iRMX and Tandem
 * formats and compares the result with hand-written FileItem values. The expected entries leave
 * sizeInBytes out, and inBlocks or expectMainframeLines clears it just before the comparison.
 * parseLine sees one line by itself, while parse sees the listing as a whole, which matters where
 * a section heading or the line before changes what a line means. Several tests repeat their cases
 * with the host type left to detection and with it given outright, so that a change to either path
 * shows up.
 */
#include "ListingTestSupport.h"

using namespace qarvo;
using namespace qarvo::test;

namespace {

// These formats count blocks or records: no size they give is what a download brings.
std::vector<FileItem> inBlocks(std::vector<FileItem> items) {
    // The list came by value, so clearing the flag leaves the caller's list as it was and the same
    // expected entries can pass through here again for another host type.
    for (auto& item : items)
        item.sizeInBytes = false;
    return items;
}

void expectMainframeLines(std::vector<LineCase> cases, HostType hostType = HostType::auto_) {
    // A case that must give no entry holds an empty optional, which has no flag to clear and must
    // not be dereferenced.
    for (auto& c : cases)
        if (c.expected) c.expected->sizeInBytes = false;
    expectLines(cases, hostType);
}

} // namespace

// PO makes a folder and PS a file. Both sizes are -1 although the lines carry numbers such as 15,
// 80 and 3120: none of these may be taken for a size.
TEST(MVSListing, PartitionedDataSetsAreFolders) {
    expectMainframeLines({
        {"WORK01 3390 2024/01/05 1 15 FB 80 3120 PS USER.DATA.SET",
         FileItem{.name = "USER.DATA.SET", .size = -1, .date = local(2024, 1, 5), .hasTime = false}},
        {"WORK01 3390 2024/01/05 1 15 U 0 6144 PO USER.LOADLIB",
         FileItem{.name = "USER.LOADLIB", .isDirectory = true, .size = -1, .date = local(2024, 1, 5)}},
    });
}

TEST(StratusListing, SectionsDecideTheKindOfEntry) {
    // The line "before" stands ahead of any heading and "link" stands under Links, so neither
    // gives an entry. Under Files the count is multiplied by 4096: 4 gives 16384, while
    // 9223372036854775807 would overflow and gives -1. The owner may be absent, as for "huge". The
    // folder gets -1, not the 0 on its line.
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
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::stratus), inBlocks(expected));
    // Detection has to choose the same format even though the first line gives no entry.
    EXPECT_EQ(ListParser::parse(listing, testNow(), HostType::auto_), inBlocks(expected));
}

TEST(VMSListing, FoldersLoseTheirSuffixAndBlocksBecomeBytes) {
    // The first number of "4/8" counts, in blocks of 512 bytes: 4 * 512 = 2048. A folder loses
    // ".DIR;1", while a file keeps its ";1". 99999999999999999 still fits 64 bits but its product
    // with 512 does not, so the size is -1 and the entry stays. The month has to be in capitals:
    // "Jan" gives no entry, under detection as well.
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
    expectMainframeLines(cases);
    expectMainframeLines(cases, HostType::vms);
}

TEST(IRMXListing, SizesWithCommasAndOwnersWithSpaces) {
    const auto date = local(2024, 1, 5);
    // The size is 12,345 without its comma, not the 12,800 after it. A lone comma holds no digits
    // and gives -1, whereas a plain 0 stays 0. The years 24, 2024 and 124 all mean 2024, the last
    // one counted from 1900.
    const std::vector<LineCase> cases = {
        {"report.txt  10  1  12,345  12,800  3  THE WORLD  05 JAN 24",
         FileItem{.name = "report.txt", .size = 12345, .date = date, .hasTime = false, .owner = "THE WORLD"}},
        {"SUBDIR DR  1  0  0  3  WORLD  05 JAN 2024",
         FileItem{.name = "SUBDIR", .isDirectory = true, .size = 0, .date = date, .owner = "WORLD"}},
        {"odd  1  ,  0  3  WORLD  05 JAN 124",
         FileItem{.name = "odd", .size = -1, .date = date, .owner = "WORLD"}},
    };
    expectMainframeLines(cases);
    expectMainframeLines(cases, HostType::irmx);
}

TEST(TandemListing, CarriesTheFileCode) {
    const auto date = local(2024, 1, 5, 9, 7, 30);
    // The single letter O between name and code may be there or not, without changing the result.
    // The owner ends before the last field, so it may hold a comma, a dot or a space, as in "THE
    // OWNER". Code 0 is a code like the others and must not turn into "none".
    expectMainframeLines({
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
    EXPECT_EQ(
        ListParser::parseLine("EDITFILE 101 1234 5-Jan-24 09:07:30 OWNER x", testNow(), HostType::tandem)
            ->fileCode,
        101);
}

TEST(VMSListing, ReadsOneBlockCountAndShortOrMissingTimes) {
    // A single count works like the first of two: 2 * 512 = 1024. Seconds may be missing and
    // hundredths are dropped, so 23:32:40.47 becomes 23:32:40. Without a time hasTime is false,
    // whether or not an owner follows the date. Here the count 99999999999999999999 does not even
    // fit 64 bits before it is multiplied, and again gives -1.
    const std::vector<LineCase> cases = {
        {"LOGIN.COM;1  2  4-NOV-2009 05:58 [JOHNDOE] (RWED,RWED,,)",
         FileItem{.name = "LOGIN.COM;1", .size = 1024, .date = local(2009, 11, 4, 5, 58), .hasTime = true}},
        {".WELCOME;1  2  13-FEB-2002 23:32:40.47",
         FileItem{
             .name = ".WELCOME;1", .size = 1024, .date = local(2002, 2, 13, 23, 32, 40), .hasTime = true}},
        {"MAIL.DIR;1   3/6   4-NOV-2009 05:58", FileItem{.name = "MAIL",
                                                         .isDirectory = true,
                                                         .size = 1536,
                                                         .date = local(2009, 11, 4, 5, 58),
                                                         .hasTime = true}},
        {"DATEONLY.TXT;3  7  5-JAN-2024",
         FileItem{.name = "DATEONLY.TXT;3", .size = 3584, .date = local(2024, 1, 5), .hasTime = false}},
        {"DATEONLY.TXT;3  7  5-JAN-2024  [G,O]",
         FileItem{.name = "DATEONLY.TXT;3", .size = 3584, .date = local(2024, 1, 5), .hasTime = false}},
        {"HUGE.DAT;1  99999999999999999999  5-JAN-2024 09:07:00  [G,O]",
         FileItem{.name = "HUGE.DAT;1", .size = -1, .date = local(2024, 1, 5, 9, 7), .hasTime = true}},
        // A name alone, and fields alone, give nothing on their own.
        {"A_VERY_LONG_FILE_NAME_THAT_DOES_NOT_FIT.TXT;12", std::nullopt},
        {"                     919/927   5-JAN-2024 09:07:00.12  [GROUP,OWNER]  (RWED,RWED,RE,)",
         std::nullopt},
    };
    // VMS lines have to be read under the Tandem host type too, with the same result.
    for (const auto type : {HostType::auto_, HostType::vms, HostType::tandem})
        expectMainframeLines(cases, type);
}

TEST(VMSListing, ANameAloneTakesTheFieldsOfTheNextLine) {
    // The first two names stand directly above their fields and are joined with them: 919 * 512 =
    // 470528. NO_FIELDS_FOLLOW.TXT;1 is dropped because the next line has a name of its own, and
    // that line still gives its entry. The blank line parts NOT_FOLLOWED_AT_ONCE.TXT;1 from the
    // fields after it, so both are lost. The Directory and Total lines give nothing.
    const std::string listing = "Directory DISK$USER:[JOHNDOE]\r\n"
                                "\r\n"
                                "A_VERY_LONG_FILE_NAME_THAT_DOES_NOT_FIT.TXT;12\r\n"
                                "                     919/927   5-JAN-2024 09:07:00.12  [GROUP,OWNER]\r\n"
                                "A_VERY_LONG_FOLDER_NAME_THAT_DOES_NOT_FIT.DIR;1\r\n"
                                "                       1/3     5-JAN-2024 09:07  [GROUP,OWNER]\r\n"
                                "NO_FIELDS_FOLLOW.TXT;1\r\n"
                                "LOGIN.COM;1  2  4-NOV-2009 05:58 [JOHNDOE] (RWED,RWED,,)\r\n"
                                "NOT_FOLLOWED_AT_ONCE.TXT;1\r\n"
                                "\r\n"
                                "   4  5-JAN-2024 09:07\r\n"
                                "Total of 3 files, 923/933 blocks.\r\n";
    const auto date = local(2024, 1, 5, 9, 7);
    const std::vector<FileItem> expected = {
        {.name = "A_VERY_LONG_FILE_NAME_THAT_DOES_NOT_FIT.TXT;12",
         .size = 470528,
         .date = date,
         .hasTime = true},
        {.name = "A_VERY_LONG_FOLDER_NAME_THAT_DOES_NOT_FIT",
         .isDirectory = true,
         .size = 512,
         .date = date,
         .hasTime = true},
        {.name = "LOGIN.COM;1", .size = 1024, .date = local(2009, 11, 4, 5, 58), .hasTime = true},
    };
    for (const auto type : {HostType::auto_, HostType::vms, HostType::tandem})
        EXPECT_EQ(ListParser::parse(listing, testNow(), type), inBlocks(expected))
            << HostTypes::rawValue(type);
}
