/*
 * Shows one template dialog and returns the id of the button that ended it, or lets an installed
 * hook answer in its place. runModal asks the hook first and only places and runs the window when
 * there is no answer. Presses in the view arrive at handleButton, which either stores a closing id
 * in result and finishes the window, or passes the id on through otherButtonPressed. The hook is
 * one value shared by all controllers, and scopes stack on it by keeping the hook they replaced.
 */
#include "Dialogs/RCDialogController.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/ModalRun.h"
#include "Dialogs/RCDialogView.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

namespace qarvo {

namespace {

RCDialogController::AutoAnswer& installedAnswer() {
    static RCDialogController::AutoAnswer answer;
    return answer;
}

} // namespace

// Replaces the hook outright, without keeping the former one; an empty function removes it.
void RCDialogController::setAutoAnswer(AutoAnswer answer) {
    installedAnswer() = std::move(answer);
}

// The former hook is held twice: previous_ is for putting it back, the lambda's copy for passing
// on dialogs that this answer declines. The answer is called unchecked, so it must hold a
// function.
RCDialogController::AutoAnswerScope::AutoAnswerScope(AutoAnswer answer) : previous_(installedAnswer()) {
    installedAnswer() = [answer = std::move(answer),
                         previous = previous_](const std::string& name,
                                               RCDialogController& dialog) -> std::optional<std::string> {
        if (std::optional<std::string> given = answer(name, dialog)) return given;
        return previous ? previous(name, dialog) : std::nullopt;
    };
}

RCDialogController::AutoAnswerScope::~AutoAnswerScope() {
    installedAnswer() = std::move(previous_);
}

const std::set<std::string>& RCDialogController::closingIDs() {
    static const std::set<std::string> ids = {
        "IDOK",           "IDCANCEL",      "DELETE_NO", "DELETE_ALL", "RENAME_STOP", "TRANS_STOP_NEXT",
        "TRANS_STOP_ALL", "UPDOWNAS_STOP", "IDYES",     "IDNO"};
    return ids;
}

// Dropping five characters removes the short name and keeps what follows, its space included. A
// caption that already has the long name is returned unchanged.
std::string RCDialogController::windowTitle(const std::string& caption) {
    if (caption.starts_with("Qarvo") && !caption.starts_with("Qarvo Mac"))
        return "Qarvo Mac" + caption.substr(5);
    return caption;
}

RCDialogController::RCDialogController(const std::string& templateName,
                                       const std::optional<std::string>& title, const RCResource& script)
    : templateName_(templateName), window_(std::make_unique<DialogWindow>()) {
    // The window is the view's parent and so deletes it.
    view_ = new RCDialogView(templateName, script, window_.get());
    window_->setFixedSize(view_->size());
    window_->setWindowTitle(QString::fromStdString(windowTitle(title.value_or(view_->dialog().caption))));
    // The view may outlive a run and its controller; the connection ends with the controller.
    connect(view_, &RCDialogView::buttonPressed, this, &RCDialogController::handleButton);
}

RCDialogController::~RCDialogController() = default;

void RCDialogController::handleButton(const std::string& id) {
    if (!closingIDs().contains(id)) {
        emit otherButtonPressed(id);
        return;
    }
    // The check runs while result still has its former value, and a refusal leaves that value in
    // place.
    if (shouldClose && !shouldClose(id)) return;
    result = id;
    // The result code is always Accepted because callers tell the buttons apart by result, not by
    // the code.
    if (!autoMode) window_->done(QDialog::Accepted);
}

// Treats the hook's id as a press. A closing id that shouldClose refuses gives "IDCANCEL" without
// storing it, as no open dialog is left to wait for another press.
std::string RCDialogController::answerAutomatically(const std::string& id) {
    if (closingIDs().contains(id)) {
        if (shouldClose && !shouldClose(id)) return "IDCANCEL";
        result = id;
        return result;
    }
    // A handler of the signal may call handleButton with a closing id, which then only sets
    // result; otherwise result comes back as it was.
    autoMode = true;
    emit otherButtonPressed(id);
    autoMode = false;
    return result;
}

std::string RCDialogController::runModal(QWidget* parent) {
    // A copy: the hook may start or end a scope of its own while it answers.
    if (const AutoAnswer autoAnswer = installedAnswer()) {
        if (std::optional<std::string> answer = autoAnswer(templateName_, *this))
            return answerAutomatically(*answer);
    }
    placeWindow(parent);
    // Closing with the title bar's box ends the run like a reject, leaving `result` as it is.
    ModalRun::exec(*window_, parent);
    window_->hide();
    return result;
}

void RCDialogController::placeWindow(QWidget* parent) {
    const QSize size = window_->size();
    if (parent) {
        const QPoint centre = parent->window()->geometry().center();
        // Sits 40 above the parent's centre: for a centre of (800, 500) and a 400 by 200 dialog,
        // the corner is (600, 360).
        window_->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2 - 40);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->availableGeometry().center();
        window_->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    }
}

QCheckBox* RCDialogController::addCheckbox(const QString& title) {
    auto* checkbox = new QCheckBox(title, view_);
    checkbox->setFont(RCDialogView::dialogFont());
    // The former height is the top of the added strip: from 200 the view grows to 226 and the box
    // spans 202 to 220. The window has a fixed size of its own and has to follow.
    const double former = view_->growHeight(26);
    RCDialogView::place(checkbox, QRectF(13.3, former + 2, view_->pointSize().width() - 26.6, 18));
    checkbox->show();
    window_->setFixedSize(view_->size());
    return checkbox;
}

} // namespace qarvo
