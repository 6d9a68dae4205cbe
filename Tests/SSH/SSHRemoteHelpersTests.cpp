// The pure parts of the SSH file commands, transfers and listing: paths, quoting, listed names,
// time stamps, SFTP records as list entries and the scp line rules.
#include "SSH/SFTPFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHProcess.h"
#include "SSH/ShellFileOperations.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qarvo;

namespace {

// Keeps each byte as it is, so an expected text can hold a zero byte or a byte such as \xff that
// is not valid UTF-8.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The %b format makes printf expand the backslash escapes in the text, so the child can send a
// line feed, a zero byte or a byte 1. A zero byte could not be passed in a program argument as
// itself.
std::shared_ptr<SSHProcess> printing(const std::string& output) {
    return SSHProcess::startProgram("/usr/bin/printf", {"%b"}, bytesOf(output), nullptr, nullptr);
}

} // namespace

TEST(SSHPath, AbsolutePathsAndShellWords) {
    struct Case {
        std::string cwd, path, absolute;
    };
    // The join adds a slash just where the folder lacks one, so "/home/u" and "/home/u/" give the
    // same result. An absolute path ignores the folder, an empty folder counts as the root, and
    // ".." is left in place rather than resolved.
    for (const Case& c :
         {Case{"/", "docs", "/docs"}, Case{"/home/u", "docs", "/home/u/docs"},
          Case{"/home/u/", "docs", "/home/u/docs"}, Case{"/home/u", "/etc/x", "/etc/x"},
          Case{"/home/u", "", "/home/u/"}, Case{"", "x", "/x"}, Case{"/home/u", "..", "/home/u/.."}}) {
        SCOPED_TRACE(c.cwd + " + " + c.path);
        EXPECT_EQ(text(SSHPath::absolute(bytesOf(c.cwd), bytesOf(c.path))), c.absolute);
    }
    // A quote cannot stand inside single quotes, so the quoted text is closed, \' is added and the
    // quotes reopen: 'it' then \' then 's'.
    EXPECT_EQ(text(SSHPath::shellQuote(bytesOf("/srv/it's"))), "'/srv/it'\\''s'");
    // Blanks, semicolons, dollar signs and bytes that are not UTF-8 need no escape, because single
    // quotes already take them literally.
    EXPECT_EQ(text(SSHPath::shellQuote(bytesOf("/a b;$(x)\xff"))), "'/a b;$(x)\xff'");
    EXPECT_EQ(text(SSHPath::shellQuote(bytesOf("a\\"))), "'a'\\\\''"); // fish would read \' as a quote
    // Trailing slashes are skipped before the last name is taken. A path made of slashes alone has
    // no name and comes back whole.
    EXPECT_EQ(text(SSHPath::lastComponent(bytesOf("/a/b/"))), "b");
    EXPECT_EQ(text(SSHPath::lastComponent(bytesOf("/a/b c"))), "b c");
    EXPECT_EQ(text(SSHPath::lastComponent(bytesOf("//"))), "//");
}

// Every login shell a server may give the user reads a quoted name back as exactly that name.
TEST(SSHPath, QuotedNamesReadBackUnchangedInPOSIXShellsAndFish) {
    const std::string names[] = {"plain",      "it's",   "a\\",         "a\\'b", "\\\\", "$(id) `id` ${x}",
                                 "a\nb",       "tab\tx", "'",           "''",    "\\'",  "semi;colon & pipe|",
                                 "ends in \\", "*?[a]",  "\xe5\x90\x8d"};
    std::string words, expected;
    for (const auto& name : names) {
        // The shell's printf repeats its format for each argument, so one command prints every
        // name and the whole output is compared at once.
        words += " " + text(SSHPath::shellQuote(bytesOf(name)));
        expected += "[" + name + "]\n";
    }
    for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/fish"}) {
        // A shell that is not installed is passed over, so the test covers those present on the
        // machine.
        if (::access(shell, X_OK) != 0) continue;
        SCOPED_TRACE(shell);
        // Each word printed in brackets, so a word that split in two or merged with the next shows.
        auto process = SSHProcess::startProgram(shell, {"-c", "printf '[%s]\\n'" + words}, std::nullopt,
                                                nullptr, nullptr);
        process->closeInput();
        // The output is read to its end before the wait, since a child blocked on a full pipe
        // could not exit.
        EXPECT_EQ(text(process->readToEnd()), expected);
        EXPECT_EQ(process->waitExit(10), 0);
    }
}

TEST(SSHFileOperations, TimeStampsAreUTCAndFitTheWire) {
    using namespace std::chrono;
    // The 900 milliseconds show that fractions are cut off and not rounded: both forms below must
    // still say second 5.
    const auto date = sys_days(year(2024) / 1 / 2) + hours(3) + minutes(4) + seconds(5) + milliseconds(900);
    EXPECT_EQ(ShellFileOperations::touchStamp(date), "202401020304.05");
    EXPECT_EQ(SFTPFileOperations::sftpSeconds(date), 1704164645u);
    // The wire field is an unsigned 32-bit count of seconds from 1970. Dates before or beyond it
    // are held at 0 or the largest value; a plain cast would wrap them to an unrelated date.
    EXPECT_EQ(SFTPFileOperations::sftpSeconds(sys_days(year(1960) / 1 / 1)), 0u);
    EXPECT_EQ(SFTPFileOperations::sftpSeconds(sys_days(year(2200) / 1 / 1)), 0xFFFFFFFFu);
}

TEST(ShellFileOperations, ListedNamesComeBackAsTheirBytes) {
    struct Case {
        std::string listed, bytes;
    };
    // Octal escapes stand for single bytes, so \346\227\245 becomes e6 97 a5. An escape may have
    // fewer than three digits, as \0 before x does, and a lone backslash at the end stays. The
    // expected text with a zero byte needs its length given, or the string would stop there.
    for (const Case& c :
         {Case{"plain", "plain"}, Case{"a\\ b", "a b"}, Case{"back\\\\slash", "back\\slash"},
          Case{"x\\n-rw", "x\n-rw"}, Case{"tab\\tx", "tab\tx"}, Case{"j\\346\\227\\245", "j\xe6\x97\xa5"},
          Case{"nul\\0x", std::string("nul\0x", 5)}, Case{"end\\", "end\\"}}) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(text(ShellFileOperations::unescapeListedName(c.listed)), c.bytes);
    }
    // With && a failed cd keeps ls from listing some other folder. The C locale fixes the form of
    // the output, and -b escapes a line feed in a name so it cannot pass for a new row. The flag
    // adds -a.
    EXPECT_EQ(text(ShellFileOperations::listCommand(bytesOf("/it's"), true)),
              "cd '/it'\\''s' && LC_ALL=C ls -lab");
    EXPECT_EQ(text(ShellFileOperations::listCommand(bytesOf("/"), false)), "cd '/' && LC_ALL=C ls -lb");
}

TEST(SFTPFileOperations, SFTPRecordsBecomeItems) {
    SFTPSession::Entry file{bytesOf("f"),
                            bytesOf("-rwsr-xr-x 1 alice staff 12 Jan 1 f"),
                            {.size = 12, .permissions = 0104755, .mtime = 1000}};
    // The mode 0104755 carries the file type in its upper bits; the item keeps 04755, with the
    // set-user-ID bit. The owner is not in the attributes and comes from the third field of the
    // long name.
    FileItem item = SFTPFileOperations::listedItem(file, std::nullopt);
    EXPECT_FALSE(item.isDirectory);
    EXPECT_EQ(item.size, 12);
    EXPECT_EQ(item.permissions, 04755);
    EXPECT_EQ(item.owner, "alice");
    EXPECT_TRUE(item.hasTime);
    EXPECT_EQ(item.date, std::chrono::sys_seconds(std::chrono::seconds(1000)));

    SFTPSession::Entry link{bytesOf("l"), bytesOf("lrwxrwxrwx 1"), {.size = 4, .permissions = 0120777}};
    // The second argument describes what the link points to. Its directory mode makes the item a
    // directory while it remains a link, and the size becomes -1 instead of the target's 4096.
    item = SFTPFileOperations::listedItem(link, SFTPAttrs{.size = 4096, .permissions = 040755});
    EXPECT_TRUE(item.isDirectory);
    EXPECT_TRUE(item.isLink);
    EXPECT_EQ(item.size, -1);
    EXPECT_EQ(item.owner, "") << "a long name with two fields has no owner";
    // With no target attributes the link's own are used, hence the size of 4.
    item = SFTPFileOperations::listedItem(link, std::nullopt); // dangling
    EXPECT_FALSE(item.isDirectory);
    EXPECT_TRUE(item.isLink);
    EXPECT_EQ(item.size, 4);

    // A record without attributes must leave mode and date unset rather than zero, which would
    // read as real values.
    SFTPSession::Entry bare{bytesOf("b"), {}, {}};
    item = SFTPFileOperations::listedItem(bare, std::nullopt);
    EXPECT_FALSE(item.isDirectory || item.isLink);
    EXPECT_EQ(item.permissions, std::nullopt);
    EXPECT_EQ(item.date, std::nullopt);
    EXPECT_TRUE(item.hasTime);
    EXPECT_EQ(item.size, -1);
}

TEST(ShellFileOperations, SCPLinesAndAcknowledgements) {
    // The first byte is the status, 1 or 2, and is not part of the message. When nothing but
    // blanks or nothing at all follows, a general text takes its place.
    EXPECT_EQ(ShellFileOperations::scpErrorText(bytesOf("\x01scp: /x: No such file or directory")),
              "scp: /x: No such file or directory");
    EXPECT_EQ(ShellFileOperations::scpErrorText(bytesOf("\x02   ")), "SCP transfer failed.");
    EXPECT_EQ(ShellFileOperations::scpErrorText({}), "SCP transfer failed.");

    // One stream holds a record line, a zero byte for success and a byte 1 with its message. The
    // calls below share it in that order, so each must take exactly its own bytes. The line loses
    // its line feed but keeps the carriage return.
    auto process = printing("C0644 5 a name\\r\\n\\0\\01bad thing\\n");
    EXPECT_EQ(text(ShellFileOperations::scpReadLine(*process)), "C0644 5 a name\r");
    EXPECT_NO_THROW(ShellFileOperations::scpReadAck(*process));
    try {
        ShellFileOperations::scpReadAck(*process);
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "bad thing");
    }
    EXPECT_THROW(ShellFileOperations::scpReadLine(*process), FTPError) << "the stream ended";

    // Sends 70000 zero bytes without a line feed, so the read has to end in an error instead of
    // returning them as a line.
    auto flood = SSHProcess::startProgram("/usr/bin/head", {"-c", "70000", "/dev/zero"}, std::nullopt,
                                          nullptr, nullptr);
    try {
        ShellFileOperations::scpReadLine(*flood);
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Invalid SCP response.");
    }
}

TEST(SSHLocalFileTransfer, SecondsAreWholeAndAtLeastOne) {
    using Figures = std::pair<std::int64_t, std::int64_t>;
    // The time is cut to whole seconds and raised to at least 1, which also keeps the rate from
    // dividing by zero: 0.2 becomes 1, and 3.9 becomes 3, so 9000 / 3 gives 3000.
    EXPECT_EQ(SSHLocalFileTransfer::secondsAndRate(0.2, 5000), Figures(1, 5000));
    EXPECT_EQ(SSHLocalFileTransfer::secondsAndRate(3.9, 9000), Figures(3, 3000));
}
