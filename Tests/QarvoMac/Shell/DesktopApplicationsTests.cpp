// Which downloaded files the desktop would run as code, told by the desktop's own type of the file
// (its name and its first bytes): programs, libraries, scripts, Windows programs and installers,
// Java archives and launch files and desktop entries do; documents, pictures and plain archives
// (the parents of some of them) do not.
#include "Shell/DesktopApplications.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

TEST(DesktopApplications, TellsTheFilesThatRunAsPrograms) {
    const TempDir folder{"qarvo-types"};
    const std::string elf = readFile("/bin/true");
    const struct {
        std::string name, contents;
        bool runs;
    } cases[] = {
        {"tool.jar", std::string("PK\x03\x04", 4), true},
        {"setup.exe", "MZ", true},
        {"installer.msi", "x", true},
        {"start.jnlp", "<jnlp/>", true},
        {"launcher.desktop", "[Desktop Entry]\nType=Application\n", true},
        {"build.sh", "#!/bin/sh\n", true},
        {"libz.so", elf, true},
        {"program", elf, true},
        {"notes.txt", "text\n", false},
        {"archive.zip", std::string("PK\x03\x04", 4), false},
        {"picture.png", "\x89PNG\r\n\x1a\n", false},
        {"report.pdf", "%PDF-1.4\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.contents);
        const std::string type = DesktopApplications::typeOf(folder / c.name);
        EXPECT_EQ(DesktopApplications::runsAsProgram(type), c.runs) << type;
    }
    EXPECT_EQ(DesktopApplications::typeOf(folder / "missing"), "");
}
