/*
 * Stacks a fixed-height tool strip, a stretching pair of nested splitters and a fixed-height
 * status bar, with both list columns in the upper part of the task splitter. Sizes set before the
 * splitters exist wait in the pending fields, and attach ends by applying them. From then on the
 * getters read the splitters' live sizes, so they report the positions the user dragged to.
 */
#include "Shell/MainView.h"

#include <QGridLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace qarvo {

MainView::MainView(QWidget* parent) : QWidget(parent) {}

QWidget* MainView::column(QWidget* bar, QWidget* path, QWidget* list) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    bar->setFixedSize(54, toolHeight);
    path->setFixedHeight(24);
    grid->addWidget(bar, 0, 0);
    grid->addWidget(path, 0, 1);
    // The list spans all three columns, so this 2-pixel gap lies only to the right of the path
    // box.
    grid->setColumnMinimumWidth(2, 2);
    grid->addWidget(list, 1, 0, 1, 3);
    grid->setRowMinimumHeight(0, toolHeight);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    list->setMinimumSize(0, minimumListHeight);
    path->setMinimumWidth(0);
    box->setMinimumWidth(minimumListWidth);
    return box;
}

void MainView::attach(QWidget* toolbar, QWidget* localBar, QWidget* remoteBar, QWidget* localPath,
                      QWidget* remotePath, QWidget* localList, QWidget* remoteList, QWidget* task,
                      QWidget* status) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar->setFixedHeight(toolHeight);
    status->setFixedHeight(statusHeight);

    lists_ = new QSplitter(Qt::Horizontal);
    lists_->setObjectName("listsSplitter");
    lists_->setHandleWidth(sepa);
    lists_->addWidget(column(localBar, localPath, localList));
    lists_->addWidget(column(remoteBar, remotePath, remoteList));
    lists_->setChildrenCollapsible(false);
    // Extra window width goes to the remote list, while the local one keeps its width.
    lists_->setStretchFactor(0, 0);
    lists_->setStretchFactor(1, 1);

    vertical_ = new QSplitter(Qt::Vertical);
    vertical_->setObjectName("taskSplitter");
    vertical_->setHandleWidth(sepa);
    vertical_->addWidget(lists_);
    vertical_->addWidget(task);
    vertical_->setChildrenCollapsible(false);
    // The task log may be dragged shut; the lists never.
    task->setMinimumHeight(0);
    vertical_->setCollapsible(1, true);
    vertical_->setStretchFactor(0, 1);
    vertical_->setStretchFactor(1, 0);
    // The tool row takes 28 of these 64 pixels, which leaves a list its least height of 36.
    lists_->setMinimumHeight(toolHeight + minimumListHeight);

    layout->addWidget(toolbar);
    layout->addWidget(vertical_, 1);
    layout->addWidget(status);
    applyPending();
}

int MainView::localWidth() const {
    return lists_ ? lists_->sizes().value(0) : pendingLocalWidth_;
}

void MainView::setLocalWidth(int width) {
    pendingLocalWidth_ = std::max(0, width);
    applyPending();
}

int MainView::taskHeight() const {
    return vertical_ ? vertical_->sizes().value(1) : pendingTaskHeight_;
}

void MainView::setTaskHeight(int height) {
    pendingTaskHeight_ = std::max(0, height);
    applyPending();
}

void MainView::applyPending() {
    if (!lists_) return;
    const int listsWidth = std::max(lists_->width(), width());
    // In a view 790 wide with 389 pending, the remote side gets 790 - 389 - 4 = 397. Heights work
    // alike: a view 460 high has 460 - 28 - 22 - 4 = 406 to share, so a log of 100 leaves the
    // lists 306.
    lists_->setSizes({pendingLocalWidth_, std::max(0, listsWidth - pendingLocalWidth_ - sepa)});
    const int available = std::max(0, height() - toolHeight - statusHeight - sepa);
    vertical_->setSizes({std::max(0, available - pendingTaskHeight_), pendingTaskHeight_});
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Until the window is shown the splitters have no size of their own; keep the stored sizes.
    if (!isVisible()) applyPending();
}

} // namespace qarvo
