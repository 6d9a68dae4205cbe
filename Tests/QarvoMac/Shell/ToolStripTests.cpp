// Image strips cut from bitmaps, and tool strips: placement, command ids, toggle groups.
#include "Dialogs/RCResource.h"
#include "Shell/ImageStrips.h"
#include "Shell/ToolStrip.h"
#include "TempDir.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qarvo;

namespace {

using Item = ToolStrip::Item;

// Feeds each named button straight to strip.pressed and returns the command ids reported, in
// order. This path does not go through the widget's click(), so it says nothing about disabled
// buttons.
std::vector<std::string> pressed(ToolStrip& strip, const std::vector<std::string>& commands) {
    std::vector<std::string> reported;
    strip.onCommand = [&](const std::string& command) { reported.push_back(command); };
    for (const std::string& command : commands)
        strip.pressed(strip.button(command));
    // The callback holds a reference to the local vector, so it must be gone before the function
    // returns.
    strip.onCommand = nullptr;
    return reported;
}

} // namespace

TEST(ImageStrips, CellsWithTheKeyColourTransparent) {
    test::TempDir folder;
    // At 64 pixels a cell, 200 columns give three whole cells (0-63, 64-127, 128-191) and 8 left
    // over.
    QImage bitmap(200, 4, QImage::Format_RGB32);
    bitmap.fill(QColor(255, 0, 255));
    bitmap.setPixel(10, 1, qRgb(10, 20, 30));
    // Column 70 lies in the second cell at 70 - 64 = 6. Its blue is one below the key colour's, so
    // it must stay opaque.
    bitmap.setPixel(70, 2, qRgb(255, 0, 254));
    ASSERT_TRUE(bitmap.save(QString::fromStdString((folder / "strip.bmp").string()), "BMP"));
    // The variable is process-wide, so it covers just the two loads and is removed before any
    // assertion that could leave the test early.
    setenv("QARVO_RESOURCES", folder.path().c_str(), 1);
    const auto cells = ImageStrips::loadImageStrip("strip.bmp", 64, 16);
    const auto missing = ImageStrips::loadImageStrip("absent.bmp", 64, 16);
    unsetenv("QARVO_RESOURCES");

    ASSERT_EQ(cells.size(), 3u) << "the last 8 columns are no whole cell";
    EXPECT_TRUE(missing.empty());
    // A cell 64 pixels wide shown 16 wide has a scale of 4, so the bitmap's 4 rows become a height
    // of 1. The pixel checks below still use bitmap pixels.
    EXPECT_EQ(cells[0].deviceIndependentSize(), QSizeF(16, 1));
    const QImage first = cells[0].toImage();
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(first.pixel(10, 1), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(cells[1].toImage().pixel(6, 2)), 255) << "only the exact key colour is transparent";
}

TEST(ImageStrips, ShippedStripsHaveTheCellsTheProgramUses) {
    EXPECT_GE(ImageStrips::toolbarImages().size(), 30u);
    EXPECT_EQ(ImageStrips::barImages().size(), 2u);
    EXPECT_EQ(ImageStrips::listImages().size(), 5u);
    EXPECT_EQ(ImageStrips::treeImages().size(), 3u);
    for (const QPixmap& cell : ImageStrips::listImages())
        EXPECT_EQ(cell.deviceIndependentSize(), QSizeF(16, 16));
    const QImage connect = ImageStrips::toolbarImages()[0].toImage();
    EXPECT_EQ(qAlpha(connect.pixel(0, 0)), 0);
    // The picture's own pixels never carry the key colour's hue at its edges.
    for (int y = 0; y < connect.height(); ++y)
        for (int x = 0; x < connect.width(); ++x) {
            const QRgb pixel = connect.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            EXPECT_FALSE(qRed(pixel) > 200 && qBlue(pixel) > 200 && qGreen(pixel) < 120) << x << "," << y;
        }
}

TEST(ToolStrip, PlacesButtonsAndSeparators) {
    ToolStrip strip({Item::button(0, "A", "a"), Item::separator(), Item::button(99, "B", "b")},
                    {QPixmap(16, 16)});
    // Button A and the separator together take 32 units (4 to 36), and the content ends 24 past
    // the start of B. An empty strip is still 4 wide.
    EXPECT_EQ(strip.button("A")->x(), 4);
    EXPECT_EQ(strip.button("B")->x(), 36);
    EXPECT_EQ(strip.contentWidth, 60);
    EXPECT_FALSE(strip.button("A")->image().isNull());
    EXPECT_TRUE(strip.button("B")->image().isNull()) << "an index outside the strip gives no picture";
    EXPECT_EQ(strip.button("B")->toolTip(), "b");
    EXPECT_EQ(ToolStrip({}, {}).contentWidth, 4);
}

TEST(ToolStrip, GroupsAreRadioButtonsAndStandaloneChecksToggle) {
    ToolStrip strip({Item::check(0, "TEXT", "", "mode"), Item::check(0, "BINARY", "", "mode"),
                     Item::check(0, "KANA", ""), Item::button(0, "REFRESH", "")},
                    {});
    // The second press of TEXT changes no state but is still reported.
    EXPECT_EQ(pressed(strip, {"TEXT", "TEXT", "KANA", "REFRESH"}),
              (std::vector<std::string>{"TEXT", "TEXT", "KANA", "REFRESH"}));
    EXPECT_TRUE(strip.state("TEXT")) << "pressing a chosen group button keeps it on";
    EXPECT_TRUE(strip.state("KANA"));
    // KANA has no group, so its second press turns it off. BINARY shares the group "mode" with
    // TEXT and takes its place.
    pressed(strip, {"KANA", "BINARY"});
    EXPECT_FALSE(strip.state("KANA"));
    EXPECT_FALSE(strip.state("TEXT"));
    EXPECT_TRUE(strip.state("BINARY"));

    strip.setState("TEXT", true);
    EXPECT_FALSE(strip.state("BINARY"));
    strip.setState("TEXT", false);
    EXPECT_FALSE(strip.state("BINARY")) << "turning one off turns no other on";
    // An id without a button must be tolerated; the test merely has to survive the call.
    strip.setState("UNKNOWN", true);
}

TEST(ToolStrip, DisabledButtonsSendNothing) {
    ToolStrip strip({Item::button(0, "GO", "")}, {});
    strip.setEnabled("GO", false);
    std::vector<std::string> reported;
    strip.onCommand = [&](const std::string& command) { reported.push_back(command); };
    // A real click is needed here, since Qt ignores click() on a disabled button.
    strip.button("GO")->click();
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(strip.isEnabled("GO"));
    strip.setEnabled("GO", true);
    strip.button("GO")->click();
    EXPECT_EQ(reported, std::vector<std::string>{"GO"});
}
