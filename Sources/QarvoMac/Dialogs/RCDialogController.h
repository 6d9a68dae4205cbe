#pragma once
// Runs one resource-script dialog as a modal window and reports the id of the control that closed
// it. Every question and form of the program goes through here, so the self-test modes and the
// tests can answer any dialog without showing it, through an auto-answer hook they install.
#include "Dialogs/RCResource.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QCheckBox;
class QWidget;

namespace qarvo {

class DialogWindow;
class RCDialogView;

class RCDialogController : public QObject {
    Q_OBJECT
public:
    // Given the template name and the controller (whose controls it may read and fill), answers a
    // control id, or nothing to let the dialog show normally.
    using AutoAnswer = std::function<std::optional<std::string>(const std::string&, RCDialogController&)>;
    // Installs a hook for as long as it lives; a dialog the hook leaves alone goes to the hook
    // installed before it. Scopes end in the reverse order of their start; main thread only.
    class AutoAnswerScope {
    public:
        explicit AutoAnswerScope(AutoAnswer answer);
        ~AutoAnswerScope();
        AutoAnswerScope(const AutoAnswerScope&) = delete;
        AutoAnswerScope& operator=(const AutoAnswerScope&) = delete;

    private:
        AutoAnswer previous_;
    };
    static const std::set<std::string>& closingIDs();

    // Builds the named template (throws RCResourceError when the script lacks it). The window
    // title is `title`, else the template's caption.
    explicit RCDialogController(const std::string& templateName, const std::optional<std::string>& title = {},
                                const RCResource& script = RCResource::shared());
    ~RCDialogController() override;

    RCDialogView* view() const { return view_; }
    DialogWindow* window() const { return window_.get(); }
    const std::string& templateName() const { return templateName_; }

    // The id of the control that closed the dialog; "IDCANCEL" until a closing button sets it.
    std::string result = "IDCANCEL";
    // Asked before a closing id is accepted; false keeps the dialog open.
    std::function<bool(const std::string&)> shouldClose;
    // Called for push buttons whose id does not close the dialog.
    std::function<void(const std::string&)> onOtherButton;
    // On while the hook's non-closing answer is handled, so no modal loop is stopped.
    bool autoMode = false;

    std::string runModal(QWidget* parent = nullptr);
    void handleButton(const std::string& id);
    // Appends a check box under the dialog's content; the caller reads it after the run.
    QCheckBox* addCheckbox(const QString& title);

    // "Qarvo" at the start of a caption names the Mac edition.
    static std::string windowTitle(const std::string& caption);

private:
    std::string answerAutomatically(const std::string& id);
    void placeWindow(QWidget* parent);

    std::string templateName_;
    std::unique_ptr<DialogWindow> window_;
    RCDialogView* view_ = nullptr;
};

} // namespace qarvo
