// The production seams: which button an alert answers, and programs started with an argument
// vector that no shell reads.
#include "Shell/DesktopOpener.h"
#include "Shell/MessageBoxAlerts.h"
#include "Shell/ModalState.h"
#include "TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace qarvo {
namespace {

// Presses the button with this title (or Escape when empty) in the next modal message box.
void pressLater(const QString& title) {
    QTimer::singleShot(0, [title] {
        auto* box = qobject_cast<QMessageBox*>(ModalState::innermost());
        ASSERT_NE(box, nullptr);
        if (title.isEmpty()) {
            box->reject();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title) button->click();
    });
}

TEST(MessageBoxAlerts, AnswersTheIndexOfThePressedButtonAndTheLastOneForEscape) {
    const struct {
        std::vector<std::string> buttons;
        QString press;
        int expected;
    } cases[] = {
        {{}, "OK", 0},
        {{"Restart", "Later"}, "Restart", 0},
        {{"Restart", "Later"}, "Later", 1},
        {{"Restart", "Later"}, "", 1},
    };
    MessageBoxAlerts alerts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        pressLater(c.press);
        EXPECT_EQ(alerts.show({.style = Alerts::Style::information,
                               .message = "Language changed",
                               .informativeText = "Restart now?",
                               .buttons = c.buttons,
                               .parent = nullptr}),
                  c.expected);
    }
}

// The text a label puts on screen: its markup rendered when Qt takes it for rich text.
QString shownText(const QLabel& label) {
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich) return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// A server's words in an alert (an ssh prompt, a path) show as the characters they are: markup in
// them is no link and no formatting, in the message and the informative text alike.
TEST(MessageBoxAlerts, ShowsOutsideWordsAsPlainText) {
    const QString prompt = QStringLiteral("<a href=\"https://evil.example/\">Log in here</a> Password:");
    const QString path = QStringLiteral("<b>/home</b>&amp;<i>x</i>");
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(ModalState::innermost());
        ASSERT_NE(box, nullptr);
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty()) shown << shownText(*label);
        box->reject();
    });
    Alerts::Request request;
    request.message = prompt.toStdString();
    request.informativeText = path.toStdString();
    MessageBoxAlerts().show(request);
    EXPECT_TRUE(shown.contains(prompt)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(path)) << shown.join(" | ").toStdString();
}

TEST(DesktopOpener, StartsTheProgramWithItsArgumentsAsTheyAre) {
    test::TempDir dir;
    // A shell would split this name or run the part after the semicolon.
    const std::filesystem::path target = dir.path() / "a b; touch pwned $(id)";
    DesktopOpener opener;
    ASSERT_TRUE(opener.startDetached("/usr/bin/touch", {target.string()}));
    for (int wait = 0; wait < 200 && !std::filesystem::exists(target); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
    EXPECT_FALSE(opener.startDetached((dir.path() / "no-such-program").string(), {}));
}

} // namespace
} // namespace qarvo
