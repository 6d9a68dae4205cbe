// The About box: its rebuilt upper half, the links through the opener, and the template's credits
// moved into their column.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogView.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Shell/AboutDialog.h"
#include "Shell/LinkButton.h"
#include "Shell/WebLinks.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace qarvo {
namespace {

std::vector<QString> labelTexts(const QWidget& view) {
    std::vector<QString> texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view)) texts.push_back(label->text());
    return texts;
}

const QLabel* labelStartingWith(const QWidget& view, const QString& start) {
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->text().startsWith(start)) return label;
    return nullptr;
}

TEST(AboutDialog, ShowsTheEditionTitleLinksAndTheOriginalCredits) {
    test::ScriptedSeams seams;
    const auto dialog = AboutDialog::make(seams.opener);
    const RCDialogView& view = *dialog->view();
    EXPECT_EQ(dialog->window()->windowTitle(), "About Qarvo Mac");
    EXPECT_NE(labelStartingWith(view, "Qarvo Mac Ver " + QString::fromStdString(AboutDialog::version())),
              nullptr);
    EXPECT_NE(labelStartingWith(view, "Credits of the original Qarvo (Windows)"), nullptr);
    EXPECT_FALSE(view.control("ABOUT_URL")->isVisibleTo(&view));

    // One link, to the manual that is there to open.
    const QList<LinkButton*> links = view.findChildren<LinkButton*>();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0]->text(), "Manual");
    EXPECT_EQ(links[0]->toolTip(), WebLinks::documentationURL().toString());
    EXPECT_TRUE(std::filesystem::exists(WebLinks::documentationURL().toLocalFile().toStdString()));
    EXPECT_TRUE(WebLinks::documentationURL().path().endsWith("/manual-en.html"))
        << "a page for users in the user's language, not the developers' README";
    links[0]->click();
    EXPECT_EQ(seams.opener->opened, std::vector<QUrl>{WebLinks::documentationURL()});
    // No text points the user to a link the box does not have.
    for (const QString& text : labelTexts(view))
        EXPECT_FALSE(text.contains("\"Contact\"") || text.contains("below")) << text.toStdString();

    // The template's credits sit in the column below the heading, in their order.
    const QLabel* versionLine = labelStartingWith(view, "Qarvo Ver 5.8");
    const QLabel* freeware = labelStartingWith(view, "Qarvo is freeware");
    ASSERT_TRUE(versionLine && freeware);
    EXPECT_EQ(versionLine->x(), freeware->x());
    EXPECT_LT(versionLine->y(), freeware->y());
    EXPECT_GT(versionLine->y(), labelStartingWith(view, "Credits")->y());
}

TEST(AboutDialog, ATemplateWithoutSomeCreditsLaysOutTheOthers) {
    const RCResource script(R"(
about_dlg DIALOGEX 0, 0, 319, 250
CAPTION "About"
BEGIN
    LTEXT           "Qarvo Ver 5.8 for Windows",-1,40,9,200,8
    LTEXT           "Some other line",-1,40,60,200,8
    EDITTEXT        ABOUT_URL,40,97,272,12,ES_READONLY
    DEFPUSHBUTTON   "OK",IDOK,133,229,52,14
END
)");
    test::ScriptedSeams seams;
    const auto dialog = AboutDialog::make(seams.opener, script);
    const RCDialogView& view = *dialog->view();
    const QLabel* other = labelStartingWith(view, "Some other line");
    ASSERT_NE(other, nullptr);
    // Left where the template put it.
    EXPECT_EQ(other->y(), qRound(60 * RCDialogView::verticalScale));
    EXPECT_EQ(labelTexts(view).size(), 6u);
}

} // namespace
} // namespace qarvo
