#pragma once
// Answers the resource-script dialogs of one test in order: each answer names the template it
// expects, may fill the dialog's fields first, and gives the closing id. Records every dialog asked
// with the texts it showed, and puts the hook back when the test ends.
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qarvo::test {

class ScriptedDialogs {
public:
    struct Answer {
        std::string templateName;
        std::string closingId;
        // Field texts and check states set before the dialog closes.
        std::map<std::string, std::string> texts = {};
        std::map<std::string, bool> checks = {};
        // Anything else the answer does with the open dialog (pressing buttons that stay open).
        std::function<void(RCDialogController&)> act = {};
    };
    struct Asked {
        std::string templateName;
        std::string title;
        RCDialogController* dialog;
    };

    ScriptedDialogs() {
        RCDialogController::autoAnswer = [this](const std::string& name, RCDialogController& dialog) {
            return answer(name, dialog);
        };
    }
    ~ScriptedDialogs() { RCDialogController::autoAnswer = nullptr; }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void add(Answer next) { answers_.push_back(std::move(next)); }
    void add(const std::string& templateName, const std::string& closingId) {
        add({templateName, closingId});
    }
    bool allUsed() const { return answers_.empty(); }
    const std::vector<std::string>& asked() const { return asked_; }
    const std::vector<std::string>& titles() const { return titles_; }
    // A field's text as the dialog showed it when it was asked, by order of asking.
    std::string shown(std::size_t index, const std::string& id) const {
        return index < shownTexts_.size() && shownTexts_[index].contains(id) ? shownTexts_[index].at(id) : "";
    }
    // Called with each dialog as it is asked, before it is answered.
    std::function<void(RCDialogController&)> onAsk;

private:
    std::optional<std::string> answer(const std::string& name, RCDialogController& dialog) {
        asked_.push_back(name);
        titles_.push_back(dialog.window() ? dialog.window()->windowTitle().toStdString() : "");
        std::map<std::string, std::string> texts;
        for (const auto& [id, control] : dialog.view()->controls())
            texts[id] = dialog.view()->text(id);
        shownTexts_.push_back(std::move(texts));
        if (onAsk) onAsk(dialog);
        if (answers_.empty() || answers_.front().templateName != name) return "IDCANCEL";
        Answer next = std::move(answers_.front());
        answers_.pop_front();
        for (const auto& [id, text] : next.texts)
            dialog.view()->setText(id, text);
        for (const auto& [id, on] : next.checks)
            dialog.view()->setCheck(id, on);
        if (next.act) next.act(dialog);
        return next.closingId;
    }

    std::deque<Answer> answers_;
    std::vector<std::string> asked_;
    std::vector<std::string> titles_;
    std::vector<std::map<std::string, std::string>> shownTexts_;
};

} // namespace qarvo::test
