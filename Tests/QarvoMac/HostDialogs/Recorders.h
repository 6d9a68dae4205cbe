#pragma once
// Stand-ins that answer the dialogs' questions from a script and record what the dialogs asked
// and told: the main window, the network services and scripted dialog answers.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/MainWindowHooks.h"
#include "HostDialogs/NetworkServiceSource.h"
#include "QarvoMac/ScriptedSeams.h"
#include "Shell/ModalState.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace qarvo::test {

// The alerts shown, each as its message, or message "|" informative text when it has one.
inline std::vector<std::string> alertTexts(const ScriptedAlerts& alerts) {
    std::vector<std::string> texts;
    for (const Alerts::Request& shown : alerts.shown)
        texts.push_back(shown.informativeText.empty() ? shown.message
                                                      : shown.message + "|" + shown.informativeText);
    return texts;
}

class RecordingWindow : public MainWindowHooks {
public:
    std::vector<std::string> log;
    std::vector<std::string> calls;
    bool connected = false;

    QWidget* window() const override { return nullptr; }
    void appendTaskLog(const std::string& line) override { log.push_back(line); }
    void saveWindowState() override { calls.push_back("saveWindowState"); }
    void refreshLocalList() override { calls.push_back("refreshLocalList"); }
    void applyDisplayOptions() override { calls.push_back("applyDisplayOptions"); }
    void resetTaskLogFont() override { calls.push_back("resetTaskLogFont"); }
    bool isConnected() const override { return connected; }
    void disconnect() override {
        calls.push_back("disconnect");
        connected = false;
    }
    void terminate() override { calls.push_back("terminate"); }
};

class FakeNetwork : public NetworkServiceSource {
public:
    std::vector<std::string> dialup, vpn;
    std::function<void(Category)> manager;

    std::vector<std::string> serviceNames(Category category) const override {
        return category == Category::dialup ? dialup : vpn;
    }
    void showManager(Category category, QWidget*, const AppSeams&) const override {
        if (manager) manager(category);
    }
};

// Answers resource-script dialogs by template name while alive; each answer may fill the
// dialog first. Templates without an answer are a test failure (and are cancelled).
class ScriptedDialogs {
public:
    using Answer = std::function<std::string(RCDialogController&)>;

    ScriptedDialogs() {
        hook_.emplace(
            [this](const std::string& name, RCDialogController& dialog) -> std::optional<std::string> {
                seen.push_back(name);
                auto& queue = answers_[name];
                if (queue.empty()) {
                    ADD_FAILURE() << "unexpected dialog " << name;
                    return "IDCANCEL";
                }
                Answer answer = std::move(queue.front());
                queue.pop_front();
                return answer(dialog);
            });
    }
    ~ScriptedDialogs() { hook_.reset(); }

    void on(const std::string& name, Answer answer) { answers_[name].push_back(std::move(answer)); }
    // Types the text into INP_INPSTR and presses the button.
    void input(const std::string& name, const std::string& text, const std::string& button = "IDOK") {
        on(name, [text, button](RCDialogController& dialog) {
            dialog.view()->setText("INP_INPSTR", text);
            return button;
        });
    }
    void press(const std::string& name, const std::string& button) {
        on(name, [button](RCDialogController&) { return button; });
    }
    bool finished() const {
        for (const auto& [name, queue] : answers_)
            if (!queue.empty()) return false;
        return true;
    }

    std::vector<std::string> seen;

private:
    std::map<std::string, std::deque<Answer>> answers_;
    std::optional<RCDialogController::AutoAnswerScope> hook_;
};

// Runs the action on the next window that becomes modal (a property sheet's run), once.
inline void whenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = ModalState::innermost();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

} // namespace qarvo::test
