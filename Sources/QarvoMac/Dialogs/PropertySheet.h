#pragma once
// Several dialog templates as the tabs of one modal window with OK, Cancel and Help buttons; the
// options dialog is built on it.
#include "Dialogs/RCResource.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTabWidget;
class QWidget;

namespace qarvo {

class DialogWindow;
class RCDialogView;

class PropertySheet : public QObject {
    Q_OBJECT
public:
    // Builds one page per template, in the given order (throws RCResourceError for a missing one);
    // Help opens `helpURL`.
    PropertySheet(const QString& title, const std::vector<std::string>& pageNames, double minimumWidth,
                  QUrl helpURL, const RCResource& script = RCResource::shared());
    ~PropertySheet() override;

    DialogWindow* window() const { return window_.get(); }
    QTabWidget* tabs() const { return tabs_; }
    const std::map<std::string, RCDialogView*>& pages() const { return pages_; }
    RCDialogView* page(const std::string& name) const;
    const std::vector<std::string>& pageNames() const { return pageNames_; }
    // True when the last run ended with OK.
    bool ok() const { return ok_; }

    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* helpButton() const { return helpButton_; }

    // Opened by Help.
    QUrl helpURL;
    // Asked when OK is pressed; false keeps the sheet open (the check shows its own message).
    std::function<bool()> validate;

    bool runModal(QWidget* parent = nullptr);
    void confirm();
    void cancelPressed();
    void helpPressed();

    // The width of the tab strip for these captions.
    static double tabStripWidth(const std::vector<std::string>& captions);

private:
    QPushButton* makeButton(const QString& title, double x, double y);

    std::unique_ptr<DialogWindow> window_;
    QTabWidget* tabs_ = nullptr;
    std::map<std::string, RCDialogView*> pages_;
    std::vector<std::string> pageNames_;
    bool ok_ = false;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

} // namespace qarvo
