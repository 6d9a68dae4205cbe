/*
 * Exercises PartFile in a real temporary folder: how the hidden working file is named, when its
 * bytes reach the target, and what remains after a commit, a dropped object or an exception. A
 * file from create() collects its writes beside the target and takes its place on commit(); one
 * from resume() writes straight into the target, so there the bytes stay when the object is
 * dropped. Inner blocks end an object's life before the folder is looked at, because what the
 * destructor leaves behind is part of the check.
 */
#include "Platform/PartFile.h"
#include "TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>

using namespace qarvo;
using qarvo::test::readFile;
using qarvo::test::TempDir;
using qarvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator gives entries in no set order, and the callers compare whole
// vectors. A dot sorts before letters, so a hidden file comes ahead of a.txt.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PartFile, HiddenNameSitsBesideTheTargetAndFitsOneComponent) {
    EXPECT_EQ(PartFile::hiddenPath("/d/report.txt", "Ab12cd"), fs::path("/d/.report.txt.Ab12cd.qarvo-part"));
    const std::string fits(236, 'a'); // 1 + 236 + 7 + 11 = 255 bytes
    EXPECT_EQ(PartFile::hiddenPath("/d/" + fits, "Ab12cd").filename().string(),
              "." + fits + ".Ab12cd.qarvo-part");
    // One byte more than fits: 1 + 237 + 7 + 11 = 256, so the plain pattern can no longer be used.
    const std::string tooLong(237, 'a');
    const fs::path hashed = PartFile::hiddenPath("/d/" + tooLong, "Ab12cd");
    EXPECT_EQ(hashed.parent_path(), fs::path("/d"));
    EXPECT_LE(hashed.filename().string().size(), 255u);
    EXPECT_EQ(hashed.filename().string().front(), '.');
    // The two targets differ only after the first 237 bytes, so a name that was merely cut short
    // would be the same for both.
    EXPECT_NE(hashed, PartFile::hiddenPath("/d/" + tooLong + "b", "Ab12cd"));
}

TEST(PartFile, CommitReplacesTheTargetInOneStep) {
    TempDir dir;
    const fs::path target = dir / "a.txt";
    writeFile(target, "old contents");
    {
        PartFile file = PartFile::create(target);
        file.write("new ");
        // Looked at between two writes: the hidden file and the target exist side by side, and the
        // target still has its old bytes.
        EXPECT_EQ(namesIn(dir.path()),
                  (std::vector<std::string>{file.workPath().filename().string(), "a.txt"}));
        EXPECT_EQ(readFile(target), "old contents");
        file.write("data");
        struct stat st {};
        ASSERT_EQ(::stat(file.workPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        file.commit();
    }
    EXPECT_EQ(readFile(target), "new data");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
}

// Two downloads to one name (two workers, or two remote names that map to one local name) each
// write a whole file of their own; whichever commits last stands, never a mix of both.
TEST(PartFile, TwoWritersOfOneTargetNeverShareAHiddenFile) {
    TempDir dir;
    const fs::path target = dir / "readme";
    PartFile first = PartFile::create(target);
    PartFile second = PartFile::create(target);
    EXPECT_NE(first.workPath(), second.workPath());
    first.write("first, the longer one");
    second.write("second");
    first.write(" goes on");
    // Committed while the first file is still open and partly written; the later commit must find
    // its own hidden file untouched.
    second.commit();
    EXPECT_EQ(readFile(target), "second");
    first.commit();
    EXPECT_EQ(readFile(target), "first, the longer one goes on");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"readme"});
}

TEST(PartFile, FailureKeepsTheOldTargetAndRemovesTheHiddenFile) {
    TempDir dir;
    const fs::path target = dir / "a.txt";
    writeFile(target, "old contents");
    {
        PartFile file = PartFile::create(target);
        file.write("half of it");
    } // dropped without commit, as when the transfer throws
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});

    // A folder in the target's place makes the rename fail: the hidden file goes all the same.
    const fs::path folder = dir / "folder";
    fs::create_directories(folder / "child");
    PartFile file = PartFile::create(folder);
    file.write("x");
    EXPECT_THROW(file.commit(), std::system_error);
    // The object is still alive here, so the hidden file has to be gone by the time commit()
    // throws, not just after the destructor.
    EXPECT_FALSE(test::holdsPartFile(dir.path()));
    EXPECT_TRUE(fs::is_directory(folder / "child"));
}

TEST(PartFile, NeverWritesThroughALink) {
    TempDir dir;
    const fs::path victim = dir / "victim";
    writeFile(victim, "keep me");
    const fs::path linked = dir / "linked.txt";
    fs::create_symlink(victim, linked);
    // Offset 7 is the exact size of "keep me", so a size mismatch cannot be the reason for the
    // exception; the link has to be.
    EXPECT_THROW(PartFile::resume(linked, 7), std::system_error);
    EXPECT_EQ(readFile(victim), "keep me");
}

TEST(PartFile, ResumeAppendsOnlyAtTheLocalSize) {
    TempDir dir;
    const fs::path target = dir / "a.bin";
    writeFile(target, "12345");
    {
        PartFile file = PartFile::resume(target, 5);
        EXPECT_EQ(file.workPath(), target);
        file.write("678");
    } // a failed resume keeps what it wrote
    EXPECT_EQ(readFile(target), "12345678");
    {
        PartFile file = PartFile::resume(target, 8);
        file.write("9");
        file.commit();
    }
    EXPECT_EQ(readFile(target), "123456789");
    {
        PartFile file = PartFile::resume(target, 9);
        file.write("wrong bytes");
        file.cutBack();
    }
    EXPECT_EQ(readFile(target), "123456789") << "cut back to the size it had";

    // One offset inside the nine bytes and one past their end. Both are refused, and the exception
    // carries the real size.
    for (std::int64_t offset : {3, 100}) {
        SCOPED_TRACE(offset);
        try {
            PartFile::resume(target, offset);
            FAIL() << "resumed at a wrong offset";
        } catch (const PartFile::ResumeMismatch& e) {
            EXPECT_EQ(e.localSize, 9);
        }
    }
    // An absent file cannot be resumed at 10, and the attempt must not create it.
    EXPECT_THROW(PartFile::resume(dir / "missing", 10), PartFile::ResumeMismatch);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(readFile(target), "123456789");
}

// Private while written; the finished file has the mode any new file gets under the umask.
TEST(PartFile, FinishedFileGetsTheUsualMode) {
    for (mode_t mask : {022, 027, 077}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        // The umask belongs to the whole process, so it is put back before the assertions, one of
        // which can leave the test early.
        const mode_t previous = ::umask(mask);
        {
            PartFile file = PartFile::create(dir / "a.txt");
            file.write("x");
            file.commit();
        }
        ::umask(previous);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
        // Mask 027 gives 0666 & ~027 = 0640, and 077 gives 0600.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

TEST(PartFile, AFullDiskFailsTheWrite) {
    TempDir dir;
    const fs::path target = dir / "big";
    // A file-size limit makes write(2) fail the way a full disk does.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; the signal's default action
    // would end the test process.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limit = previous;
    // Lowers the soft limit alone, since an unprivileged process could not raise a lowered hard
    // limit again.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    {
        PartFile file = PartFile::create(target);
        // The kernel can accept the first 4096 bytes as a short write and fail just the next call,
        // so write() has to go on after a short count to notice the failure.
        EXPECT_THROW(file.write(std::string(8192, 'x')), std::system_error);
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
