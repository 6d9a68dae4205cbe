#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "TestScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::testScript;

namespace {

// Runs `step` once the modal loop is up; steps that do not end the run end it with the close box.
std::string runWhile(RCDialogController& controller, std::function<void()> step) {
    QTimer::singleShot(0, [&controller, step] {
        step();
        if (controller.window()->isVisible()) controller.window()->close();
    });
    return controller.runModal();
}

void press(RCDialogController& controller, const char* id) {
    controller.view()->control<QPushButton>(id)->click();
}

// A key typed into a widget; what the widget leaves goes up to its window.
void type(QWidget* widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

using HookGuard = RCDialogController::AutoAnswerScope;

} // namespace

TEST(RCDialogController, ClosingButtonsEndTheRunOthersGoToTheHandler) {
    RCDialogController controller("answer_dlg", {}, testScript());
    std::vector<std::string> others;
    controller.onOtherButton = [&](const std::string& id) { others.push_back(id); };
    bool stayedUp = false;
    const std::string result = runWhile(controller, [&] {
        press(controller, "HOST_NEW");
        stayedUp = controller.window()->isVisible();
        press(controller, "DELETE_ALL");
    });
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(result, "DELETE_ALL");
    EXPECT_EQ(controller.result, "DELETE_ALL");
    EXPECT_EQ(others, std::vector<std::string>{"HOST_NEW"});
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST(RCDialogController, VetoKeepsTheDialogOpenForEveryClosingId) {
    RCDialogController controller("answer_dlg", {}, testScript());
    std::vector<std::string> asked;
    controller.shouldClose = [&](const std::string& id) {
        asked.push_back(id);
        return id == "DELETE_ALL";
    };
    bool openAfterRefusals = false;
    const std::string result = runWhile(controller, [&] {
        press(controller, "IDOK");
        press(controller, "IDCANCEL");
        openAfterRefusals = controller.window()->isVisible() && controller.result == "IDCANCEL";
        press(controller, "DELETE_ALL");
    });
    EXPECT_TRUE(openAfterRefusals);
    EXPECT_EQ(asked, (std::vector<std::string>{"IDOK", "IDCANCEL", "DELETE_ALL"}));
    EXPECT_EQ(result, "DELETE_ALL");
}

TEST(RCDialogController, ReturnAndEscapeFromAFieldAndTheCloseBox) {
    struct Case {
        const char* name;
        std::function<void(RCDialogController&)> act;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Return", [](auto& c) { type(c.view()->control("ED_FIELD"), Qt::Key_Return); }, "IDOK"},
        {"Enter", [](auto& c) { type(c.view()->control("ED_FIELD"), Qt::Key_Enter); }, "IDOK"},
        {"Escape", [](auto& c) { type(c.view()->control("ED_FIELD"), Qt::Key_Escape); }, "IDCANCEL"},
        {"close box", [](auto& c) { c.window()->close(); }, "IDCANCEL"},
    };
    for (const auto& [name, act, expected] : cases) {
        SCOPED_TRACE(name);
        RCDialogController controller("answer_dlg", {}, testScript());
        std::vector<std::string> asked;
        controller.shouldClose = [&](const std::string& id) {
            asked.push_back(id);
            return true;
        });
        bool closedByKey = false;
        EXPECT_EQ(runWhile(controller,
                           [&] {
                               act(controller);
                               closedByKey = !controller.window()->isVisible();
                           }),
                  expected);
        EXPECT_TRUE(closedByKey);
        // The close box ends the run without asking the veto.
        EXPECT_EQ(asked.size(), std::string(name) == "close box" ? 0u : 1u);
    }
}

TEST(RCDialogController, EscapeWithoutACancelButtonDoesNothing) {
    RCDialogController controller("list_dlg", {}, testScript());
    bool stillOpen = false;
    EXPECT_EQ(runWhile(controller,
                       [&] {
                           type(controller.window(), Qt::Key_Escape);
                           type(controller.window(), Qt::Key_Return);
                           stillOpen = controller.window()->isVisible();
                       }),
              "IDCANCEL");
    EXPECT_TRUE(stillOpen);
}

TEST(RCDialogController, AutoAnswerHook) {
    std::vector<std::string> seen;
    HookGuard hook(
        [&](const std::string& name, RCDialogController& controller) -> std::optional<std::string> {
            seen.push_back(name);
            controller.view()->setText("ED_FIELD", "filled by the hook");
            if (name == "answer_dlg") return controller.view()->isChecked("NONE") ? "IDCANCEL" : "IDOK";
            if (name == "keys_dlg") return "MORE";
            return std::nullopt;
        });

    RCDialogController accepted("answer_dlg", {}, testScript());
    EXPECT_EQ(accepted.runModal(), "IDOK");
    EXPECT_EQ(accepted.result, "IDOK");
    EXPECT_EQ(accepted.view()->text("ED_FIELD"), "filled by the hook");

    RCDialogController refused("answer_dlg", {}, testScript());
    refused.shouldClose = [](const std::string&) { return false; };
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = refused.window()->isVisible(); });
    EXPECT_EQ(refused.runModal(), "IDCANCEL");
    QApplication::processEvents();
    EXPECT_FALSE(shown);

    RCDialogController other("keys_dlg", {}, testScript());
    bool handlerInAutoMode = false;
    other.onOtherButton = [&](const std::string& id) { handlerInAutoMode = other.autoMode && id == "MORE"; };
    EXPECT_EQ(other.runModal(), "IDCANCEL");
    EXPECT_TRUE(handlerInAutoMode);
    EXPECT_FALSE(other.autoMode);

    // No answer: the dialog shows and runs as usual.
    RCDialogController unanswered("list_dlg", {}, testScript());
    bool visible = false;
    EXPECT_EQ(runWhile(unanswered, [&] { visible = unanswered.window()->isVisible(); }), "IDCANCEL");
    EXPECT_TRUE(visible);
    EXPECT_EQ(seen, (std::vector<std::string>{"answer_dlg", "answer_dlg", "keys_dlg", "list_dlg"}));
}

TEST(RCDialogController, WindowTitles) {
    EXPECT_EQ(RCDialogController::windowTitle("Qarvo"), "Qarvo Mac");
    EXPECT_EQ(RCDialogController::windowTitle("Qarvo Mac"), "Qarvo Mac");
    EXPECT_EQ(RCDialogController::windowTitle("Qarvo - Options"), "Qarvo Mac - Options");
    EXPECT_EQ(RCDialogController::windowTitle("About"), "About");
    EXPECT_EQ(RCDialogController("answer_dlg", {}, testScript()).window()->windowTitle(), "Qarvo Mac");
    EXPECT_EQ(RCDialogController("list_dlg", {}, testScript()).window()->windowTitle(), "Qarvo Mac lists");
    EXPECT_EQ(RCDialogController("list_dlg", "Given", testScript()).window()->windowTitle(), "Given");
}

TEST(RCDialogController, AddedCheckboxesStackUnderTheContent) {
    RCDialogController controller("answer_dlg", {}, testScript());
    const int height = controller.window()->height();
    QCheckBox* first = controller.addCheckbox("Always trust");
    QCheckBox* second = controller.addCheckbox("Remember");
    EXPECT_EQ(controller.window()->height(), height + 52);
    EXPECT_EQ(controller.window()->width(), 380);
    EXPECT_EQ(first->geometry(), QRect(13, 119, 354, 18));
    EXPECT_EQ(second->y() - first->y(), 26);
    second->setChecked(true);
    runWhile(controller, [&] { press(controller, "IDOK"); });
    EXPECT_TRUE(second->isChecked());
}
