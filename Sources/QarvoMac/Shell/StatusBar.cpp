/*
 * Lays out and paints a row of text fields with a busy display over its right end. Each label
 * shows an elided text while its full text is kept in a property, so every layout pass can elide
 * afresh from the original. The spinner and busy label are created on first use, and place()
 * positions whatever exists at that moment.
 */
#include "Shell/StatusBar.h"

#include "Dialogs/RCDialogView.h"
#include "Settings/AppLanguage.h"
#include "Shell/Spinner.h"

#include <QPainter>
#include <QTextDocument>

namespace qarvo {

namespace {
QFont statusFont() {
    return RCDialogView::dialogFont(11);
}
} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    for (QLabel*& field : fields) {
        field = new QLabel(this);
        field->setFont(statusFont());
        field->setTextFormat(Qt::PlainText);
    }
    setFixedHeight(22);
}

// Created after the field labels, so it is stacked above the last one.
Spinner* StatusBar::spinner() {
    if (!spinner_) {
        spinner_ = new Spinner(this);
        place();
    }
    return spinner_;
}

QLabel* StatusBar::busyLabel() {
    if (!busyLabel_) {
        busyLabel_ = new QLabel(QString::fromStdString(L("処理中…", "Working…")), this);
        busyLabel_->setFont(statusFont());
        busyLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Without its own background the last field's text would show through.
        busyLabel_->setAutoFillBackground(true);
        busyLabel_->hide();
        place();
    }
    return busyLabel_;
}

// The index must be 0 to 5; it is not checked here.
void StatusBar::setField(int index, const std::string& text) {
    QLabel* label = fields[static_cast<std::size_t>(index)];
    // Elided at the tail, so a long text stays inside its field.
    // A tool tip reads markup on its own; a server's path must show as the characters it is.
    label->setToolTip(Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNoWrap));
    label->setText(label->fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight,
                                                   std::max(0, label->width())));
    // field() and place() read this, because the label's own text may have lost its tail.
    label->setProperty("fullText", QString::fromStdString(text));
}

std::string StatusBar::field(int index) const {
    return fields[static_cast<std::size_t>(index)]->property("fullText").toString().toStdString();
}

void StatusBar::showBusy(bool busy) {
    if (busy) {
        spinner()->start();
        busyLabel()->show();
    } else {
        // Tests the pointers instead of calling the accessors, which would create the widgets just
        // to hide them.
        if (spinner_) spinner_->stop();
        if (busyLabel_) busyLabel_->hide();
    }
    place();
}

bool StatusBar::isShowingBusy() const {
    return spinner_ && spinner_->isSpinning();
}

void StatusBar::place() {
    const int width = this->width();
    int left = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int right = i < dividers.size() ? dividers[i] : width;
        // At a width of 800 the first field gets x 4 and width 114, the last x 664 and width 134.
        // In a window narrower than a divider the width is held at 0.
        fields[i]->setGeometry(left + 4, 3, std::max(0, right - left - 6), 16);
        const QVariant full = fields[i]->property("fullText");
        // The property is invalid until a field is first set; after that the text is elided again
        // for the new width.
        if (full.isValid()) setField(static_cast<int>(i), full.toString().toStdString());
        left = right;
    }
    if (spinner_) spinner_->setGeometry(width - 22, 3, 16, 16);
    // Ends at width - 26, four pixels before the spinner.
    if (busyLabel_) busyLabel_->setGeometry(width - 112, 3, 86, 16);
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor separator = palette().color(QPalette::Mid);
    painter.fillRect(0, 0, width(), 1, separator);
    for (int x : dividers)
        if (x < width()) painter.fillRect(x - 1, 3, 1, height() - 6, separator);
}

} // namespace qarvo
