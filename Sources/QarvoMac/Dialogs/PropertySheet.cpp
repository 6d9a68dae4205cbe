/*
 * Joins several dialog templates into one fixed-size tabbed window and runs it modally. The
 * constructor builds the page views first, because the window, the tab area and the button row are
 * all laid out from the widest and tallest of them. A run hands the window to ModalRun::exec,
 * which blocks until the window is hidden. OK and Cancel set ok_ and finish the window, and
 * runModal returns ok_ to the caller.
 */
#include "Dialogs/PropertySheet.h"

#include "Dialogs/DialogButton.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/ModalRun.h"
#include "Dialogs/RCDialogView.h"
#include "Settings/AppLanguage.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qarvo {

PropertySheet::PropertySheet(const QString& title, const std::vector<std::string>& pageNames,
                             double minimumWidth, QUrl helpURL, const RCResource& script)
    : helpURL(std::move(helpURL)), window_(std::make_unique<DialogWindow>()), pageNames_(pageNames) {
    tabs_ = new QTabWidget(window_.get());
    std::vector<RCDialogView*> views;
    std::vector<std::string> captions;
    double widest = 0, tallest = 0;
    // The views are made without a parent, since their containers can only be sized once the
    // largest page is known; the second loop gives each its parent.
    for (const std::string& name : pageNames) {
        auto* view = new RCDialogView(name, script);
        pages_[name] = view;
        views.push_back(view);
        captions.push_back(view->dialog().caption);
        widest = std::max(widest, view->pointSize().width());
        tallest = std::max(tallest, view->pointSize().height());
    }
    const double contentWidth =
        pageNames.empty() ? std::max(0.0, minimumWidth) : std::max(widest, minimumWidth);
    // Captions may need more room than the pages, so the sheet widens until the tab strip fits.
    const double sheetWidth = std::max(contentWidth, tabStripWidth(captions));

    // With a sheet 400 wide and pages 300 tall, the window is 430 by 396 and the tab area spans 8
    // to 422 across and 8 to 348 down, which leaves 8 on each side.
    const double windowWidth = sheetWidth + 30;
    window_->setFixedSize(qRound(windowWidth), qRound(tallest + 96));
    window_->setWindowTitle(title);

    tabs_->setFont(RCDialogView::dialogFont(11));
    RCDialogView::place(tabs_, QRectF(8, 8, sheetWidth + 14, tallest + 40));
    for (std::size_t k = 0; k < views.size(); ++k) {
        auto* container = new QWidget;
        container->setFixedSize(qRound(sheetWidth), qRound(tallest));
        views[k]->setParent(container);
        views[k]->move(0, 0);
        const int index = tabs_->addTab(container, QString::fromStdString(captions[k]));
        // The container carries the template name, so a tab can be identified without its
        // displayed caption.
        tabs_->widget(index)->setObjectName(QString::fromStdString(pageNames[k]));
    }

    // In a window 430 wide the buttons start at 114, 218 and 322. Each is 100 wide, so the gaps
    // are 4 and the row ends at 422, level with the tab area.
    const double y = tallest + 56;
    okButton_ = makeButton("OK", windowWidth - 316, y);
    cancelButton_ = makeButton(QString::fromStdString(L("キャンセル", "Cancel")), windowWidth - 212, y);
    helpButton_ = makeButton(QString::fromStdString(L("ヘルプ", "Help")), windowWidth - 108, y);
    DialogWindow::setKeyEquivalent(okButton_, DialogWindow::KeyEquivalent::returnKey);
    DialogWindow::setKeyEquivalent(cancelButton_, DialogWindow::KeyEquivalent::escapeKey);
    connect(okButton_, &QPushButton::clicked, this, &PropertySheet::confirm);
    connect(cancelButton_, &QPushButton::clicked, this, &PropertySheet::cancelPressed);
    connect(helpButton_, &QPushButton::clicked, this, &PropertySheet::helpPressed);
}

// Defined here because the unique_ptr needs the complete DialogWindow to delete it, and the header
// only declares that class.
PropertySheet::~PropertySheet() = default;

// Must measure with the font the tabs use. Captions 40.2 and 55 wide give 6 + (41 + 26) + (55 +
// 26) = 154.
double PropertySheet::tabStripWidth(const std::vector<std::string>& captions) {
    const QFontMetricsF metrics(RCDialogView::dialogFont(11));
    double width = 6;
    for (const std::string& caption : captions)
        width += std::ceil(metrics.horizontalAdvance(QString::fromStdString(caption))) + 26;
    return width;
}

QPushButton* PropertySheet::makeButton(const QString& title, double x, double y) {
    auto* button = new DialogButton(title, window_.get());
    button->setFont(RCDialogView::dialogFont());
    RCDialogView::place(button, QRectF(x, y, 100, 30));
    return button;
}

RCDialogView* PropertySheet::page(const std::string& name) const {
    const auto found = pages_.find(name);
    return found == pages_.end() ? nullptr : found->second;
}

bool PropertySheet::runModal(QWidget* parent) {
    const QSize size = window_->size();
    if (parent) {
        const QPoint centre = parent->window()->geometry().center();
        window_->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->availableGeometry().center();
        window_->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    }
    // The close box ends the run leaving `ok` as it was.
    ModalRun::exec(*window_, parent);
    window_->hide();
    return ok_;
}

void PropertySheet::confirm() {
    // Without a check OK is accepted at once; a refusal returns before ok_ or the window changes,
    // so the run goes on.
    if (validate && !validate()) return;
    ok_ = true;
    window_->done(QDialog::Accepted);
}

void PropertySheet::cancelPressed() {
    ok_ = false;
    window_->done(QDialog::Rejected);
}

void PropertySheet::helpPressed() {
    QDesktopServices::openUrl(helpURL);
}

} // namespace qarvo
