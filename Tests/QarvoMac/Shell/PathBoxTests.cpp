// The breadcrumbs of a path box: its parts, the collapse into "…/", and the folder a click reports.
#include "Shell/PathComboBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace qarvo;

namespace {

std::vector<std::string> texts(const std::vector<PathCrumbs::Part>& parts) {
    std::vector<std::string> result;
    for (const auto& part : parts)
        result.push_back(part.text);
    return result;
}

// Every character 10 wide, so the collapse arithmetic is plain.
double tenPerCharacter(const std::string& text) {
    return 10.0 * QString::fromStdString(text).size();
}

// Clicks every part that has a target, left to right; answers the folders reported.
std::vector<std::string> clickEach(PathComboBox& box) {
    std::vector<std::string> reported;
    box.onSelectPath = [&](const std::string& path) { reported.push_back(path); };
    for (const auto& part : box.crumbs->parts) {
        if (!part.target) continue;
        const QPointF at = part.rect.center();
        QMouseEvent event(QEvent::MouseButtonPress, at, box.crumbs->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box.crumbs, &event);
    }
    box.onSelectPath = nullptr;
    return reported;
}

// A shown path box in a window whose focus is elsewhere, as above a pane.
struct ShownBox {
    ShownBox() {
        box->setGeometry(0, 30, 900, 24);
        other->setFocus();
        window.resize(900, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    PathComboBox* box = new PathComboBox(&window);
};

} // namespace

TEST(PathCrumbs, PartsAndTargets) {
    const auto parts = PathCrumbs::makeParts("/usr/local bin/日本語");
    EXPECT_EQ(texts(parts), (std::vector<std::string>{"/", "usr", "/", "local bin", "/", "日本語"}));
    EXPECT_EQ(parts[0].target, "/");
    EXPECT_EQ(parts[1].target, "/usr");
    EXPECT_FALSE(parts[2].target);
    EXPECT_EQ(parts[5].target, "/usr/local bin/日本語");
    EXPECT_EQ(texts(PathCrumbs::makeParts("/")), std::vector<std::string>{"/"});
    EXPECT_EQ(PathCrumbs::makeParts("DISK$USER:[DIR]")[0].target, "DISK$USER:[DIR]");
    EXPECT_TRUE(PathCrumbs::makeParts("").empty());
}

TEST(PathCrumbs, CollapseKeepsTheLastPartAndNeverShowsASeparatorAfterTheEllipsis) {
    struct Case {
        double width;
        std::vector<std::string> shown;
    };
    // "/", "aaaa", "/", "bb", "/", "cccccc": 1+4+1+2+1+6 = 15 characters.
    const std::vector<Case> cases = {
        {154, {"/", "aaaa", "/", "bb", "/", "cccccc"}},
        {150, {"…/", "bb", "/", "cccccc"}},
        {110, {"…/", "cccccc"}},
        {10, {"…/", "cccccc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto parts = PathCrumbs::layoutParts("/aaaa/bb/cccccc", c.width, 20, tenPerCharacter);
        EXPECT_EQ(texts(parts), c.shown);
        EXPECT_EQ(parts.front().rect.left(), 3);
        for (std::size_t i = 1; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].rect.left(), parts[i - 1].rect.right());
    }
}

TEST(PathComboBox, ClicksReportTheFolders) {
    ShownBox shown;
    PathComboBox& box = *shown.box;
    box.setText("/home/my files/日本語");
    EXPECT_EQ(clickEach(box),
              (std::vector<std::string>{"/", "/home", "/home/my files", "/home/my files/日本語"}));
    EXPECT_FALSE(box.isEditing());
    box.setText("/");
    EXPECT_EQ(clickEach(box), std::vector<std::string>{"/"});
}

TEST(PathComboBox, DisabledBoxIgnoresClicks) {
    ShownBox shown;
    PathComboBox& box = *shown.box;
    box.setText("/srv");
    box.setBoxEnabled(false);
    EXPECT_TRUE(clickEach(box).empty());
    EXPECT_FALSE(box.crumbs->enabled);
}

TEST(PathComboBox, EditingEndsWithThePathSetFromOutside) {
    ShownBox shown;
    PathComboBox& box = *shown.box;
    box.setText("/srv/www");
    std::vector<std::string> entered;
    box.onEnter = [&](const std::string& text) { entered.push_back(text); };
    box.beginEditing();
    EXPECT_TRUE(box.isEditing());
    box.lineEdit()->setText("/tmp/typed");
    emit box.lineEdit()->returnPressed();
    EXPECT_EQ(entered, std::vector<std::string>{"/tmp/typed"});
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(box.text(), "/srv/www") << "a typed path stays only when the owner sets it";

    box.beginEditing();
    box.setText("/from/outside");
    EXPECT_EQ(box.crumbs->path, "/srv/www") << "text set while editing does not reach the breadcrumbs";
    emit box.lineEdit()->returnPressed();
    EXPECT_EQ(box.text(), "/srv/www");
}

TEST(PathComboBox, TheFocusAndTheKeysStartAndEndEditing) {
    ShownBox shown;
    PathComboBox& box = *shown.box;
    box.setText("/srv/www");

    // Tab in: the breadcrumbs give way to the text; clicking elsewhere brings them back over the
    // path set from outside.
    QTest::keyClick(shown.other, Qt::Key_Tab);
    ASSERT_TRUE(box.hasFocus());
    EXPECT_TRUE(box.isEditing());
    EXPECT_TRUE(box.crumbs->isHidden());
    QTest::keyClicks(&box, "/typed");
    QTest::mouseClick(shown.other, Qt::LeftButton);
    EXPECT_FALSE(box.isEditing());
    EXPECT_TRUE(box.crumbs->isVisible());
    EXPECT_EQ(box.text(), "/srv/www");

    // Escape gives the text back.
    box.beginEditing();
    box.lineEdit()->setText("/elsewhere");
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(box.text(), "/srv/www");
    EXPECT_EQ(box.crumbs->path, "/srv/www");

    // Return with an owner that takes the typed folder: box and breadcrumbs show it.
    box.onEnter = [&](const std::string& text) { box.setText(text); };
    box.beginEditing();
    box.lineEdit()->setText("/tmp/typed");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(box.text(), "/tmp/typed");
    EXPECT_EQ(box.crumbs->path, "/tmp/typed");
    EXPECT_TRUE(box.crumbs->isVisible());
}
