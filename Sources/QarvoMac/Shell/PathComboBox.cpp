#include "Shell/PathComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace qarvo {

PathComboBox::PathComboBox(QWidget* parent) : QComboBox(parent), crumbs(new PathCrumbs(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // A click on the breadcrumbs must not give the box the focus (that starts editing); Tab and
    // beginEditing still do.
    setFocusPolicy(Qt::TabFocus);
    crumbs->onSelect = [box = QPointer(this)](const std::string& path) {
        if (box && box->onSelectPath) box->onSelectPath(path);
    };
    crumbs->onEdit = [box = QPointer(this)] {
        if (box) box->beginEditing();
    };
    connect(lineEdit(), &QLineEdit::returnPressed, this, &PathComboBox::returnPressed);
    // The line edit the box makes for its text is a later child: the crumbs go above it, or every
    // click and hover would reach the text instead.
    crumbs->raise();
}

void PathComboBox::setText(const std::string& text) {
    showPath(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    syncCrumbs();
}

// The drop-down's current item follows the text shown: when an edit ends, Qt takes a text that
// matches another item than the current one for a choice of that item, which would send the
// window back to the folder the box showed before the typed one.
void PathComboBox::showPath(const QString& path) {
    const int item = findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) setCurrentIndex(item);
    setEditText(path);
}

void PathComboBox::setBoxFont(const QFont& font) {
    setFont(font);
    crumbs->font = font;
    crumbs->relayout();
}

void PathComboBox::setBoxEnabled(bool enabled) {
    setEnabled(enabled);
    crumbs->enabled = isEnabled();
    crumbs->update();
}

void PathComboBox::remember(const std::string& path) {
    if (path.empty()) return;
    const QString entry = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) addItem(entry);
}

void PathComboBox::syncCrumbs() {
    if (isEditing()) return;
    crumbs->path = text();
    crumbs->relayout();
}

void PathComboBox::beginEditing() {
    if (!isEnabled()) return;
    editing_ = true;
    crumbs->hide();
    setFocus(Qt::OtherFocusReason);
    lineEdit()->selectAll();
}

void PathComboBox::endEditing() {
    editing_ = false;
    if (!crumbs->isHidden()) return;
    crumbs->show();
    showPath(QString::fromStdString(crumbs->path));
}

void PathComboBox::returnPressed() {
    // Editing is over before the owner's action runs, so a path it sets reaches the breadcrumbs.
    editing_ = false;
    if (onEnter) onEnter(text());
    endEditing();
    leave();
}

// The focus goes on to the box's list: a window left without a focus widget would hand it to the
// first box when it comes back, and that would start editing under the user's click.
void PathComboBox::leave() {
    if (hasFocus()) focusNextChild();
}

void PathComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    crumbs->setGeometry(2, 2, std::max(0, width() - height()), height() - 4);
}

void PathComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // The drop-down list closing hands the focus back within one edit.
    if (event->reason() == Qt::PopupFocusReason) return;
    editing_ = true;
    crumbs->hide();
}

void PathComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) endEditing();
}

void PathComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && editing_) {
        endEditing();
        leave();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace qarvo
