/*
 * Shows one worker's state in a small tool window and keeps repaints rare. update, formatProgress
 * and showFinished only note the newest texts and values; the first note starts a one-shot timer,
 * and flush then writes everything noted to the controls. Placement is separate: origin computes
 * the position from frame sizes, and moveEvent reports a newly framed panel so that its owner can
 * arrange the panels again.
 */
#include "Transfers/TransferDialog.h"

#include "Transfers/TransferProgressText.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qarvo {

TransferDialog::TransferDialog(int index, const RCResource& script, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      script_(script), view_(new RCDialogView("transfer_dlg", script, this)), index_(index),
      tick_(new QTimer(this)) {
    setWindowTitle(QString::fromStdString(view_->dialog().caption));
    tick_->setSingleShot(true);
    // 1000 / 33 gives about 30 flushes a second. Being single-shot, the timer rests while nothing
    // new is noted.
    tick_->setInterval(33);
    connect(tick_, &QTimer::timeout, this, &TransferDialog::flush);
    setFixedSize(view_->size());
    // The panel shows what runs; it never takes the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(view_, &RCDialogView::buttonPressed, this, &TransferDialog::buttonPressed);
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR")) bar->setRange(0, 100);
}

QPoint TransferDialog::origin(const QRect& window, const QSize& panel, int index, int count,
                              const QRect& screen) {
    const int midX = window.x() + window.width() / 2, midY = window.y() + window.height() / 2;
    int step = panel.height() + 4;
    const int stack = panel.height() + step * (count - 1);
    // QRect::bottom() is y + height - 1, hence the + 1. With panels 100 high and a count of 3, the
    // step is 104 and the stack 308: on a screen from 0 to 768 the top is 460 at most, even if the
    // window's centre asks for 550.
    int top = std::min(midY - panel.height() / 2, screen.bottom() + 1 - stack);
    if (top < screen.top()) {
        top = screen.top();
        // The remaining height is shared among the steps: five panels of 100 on a screen 300 high
        // get a step of 200 / 4 = 50, and the last one ends exactly at 300.
        if (count > 1) step = std::max(0, screen.height() - panel.height()) / (count - 1);
    }
    // std::clamp needs its lower bound not above the upper one; the inner max ensures that for a
    // panel wider than the screen, which then starts at the left edge.
    const int left = std::clamp(midX - panel.width() / 2, screen.left(),
                                std::max(screen.left(), screen.right() + 1 - panel.width()));
    return {left, top + step * index};
}

QSize TransferDialog::frameSize(const QWidget* window) const {
    const QSize frame = frameGeometry().size();
    // Equal sizes mean that no frame is there yet, so the window's is borrowed: if that adds 28 in
    // height, a 300 x 120 panel counts as 300 x 148.
    if (frame != size() || !window) return frame;
    return size() + (window->frameGeometry().size() - window->size());
}

void TransferDialog::moveOver(const QWidget* window, int count, const QSize& frame) {
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Without a window the available area takes its place and the index becomes 0, which centres
    // the panel. The max keeps a worker whose index lies beyond the count inside the stack.
    move(origin(window ? window->frameGeometry() : available, frame, window ? index_ : 0,
                std::max(count, index_ + 1), available));
}

void TransferDialog::place(const QWidget* window, int count, const QSize& frame) {
    // Moved before it is shown, so the panel does not appear elsewhere first.
    moveOver(window, count, frame);
    show();
    raise();
}

void TransferDialog::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QSize frame = frameGeometry().size();
    if (frame == size() || frame == framedSize_) return;
    // Remembered before the signal goes out: its receiver may move the panel, which brings this
    // event again, and the check above then ends the round.
    framedSize_ = frame;
    emit framed();
}

void TransferDialog::update(const std::string& title, const TransPacket& packet, KanjiCode code, bool details,
                            bool cancelEnabled) {
    using Command = TransPacket::Command;
    // Title and button state do not start the timer themselves; the setText and setBar calls below
    // do.
    title_ = QString::fromStdString(title);
    cancelEnabled_ = cancelEnabled;
    setText("TRANS_STATUS", "");
    setBar(0);
    if (details) {
        setText("TRANS_REMOTE", packet.remote);
        setText("TRANS_LOCAL", packet.local.string());
        setText("TRANS_MODE", script_.string(packet.ascii ? "IDS_MSGJPN120" : "IDS_MSGJPN119"));
        setText("TRANS_KANJI", script_.string(TransferProgressText::kanjiCodeId(code)));
        return;
    }
    // A folder creation shows the path of the side it happens on; for other commands without
    // details both paths stay empty.
    setText("TRANS_REMOTE", packet.command == Command::mkdRemote ? packet.remote : "");
    setText("TRANS_LOCAL", packet.command == Command::mkdLocal ? packet.local.string() : "");
    setText("TRANS_MODE", "");
    setText("TRANS_KANJI", "");
}

void TransferDialog::formatProgress(std::int64_t done, std::int64_t total, std::int64_t thisRun,
                                    std::chrono::steady_clock::time_point start) {
    // Whole seconds, so the formatter gets 0 during the first one.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const auto line = TransferProgressText::format(done, total, thisRun, elapsed.count());
    setText("TRANS_STATUS", line.text);
    setBar(static_cast<int>(std::lround(line.percent)));
}

void TransferDialog::showFinished() {
    setText("TRANS_STATUS", script_.string("IDS_FINISHED"));
    setBar(100);
}

void TransferDialog::setText(const std::string& id, std::string text) {
    texts_[id] = std::move(text);
    // A running timer is left alone; restarting it at each change would put the flush off for as
    // long as changes keep coming. A later text for the same id simply replaces the waiting one.
    if (!tick_->isActive()) tick_->start();
}

void TransferDialog::setBar(int percent) {
    bar_ = percent;
    if (!tick_->isActive()) tick_->start();
}

void TransferDialog::flush() {
    // For a direct call: the waiting tick would only flush a second time.
    tick_->stop();
    // The exchange empties the note, so an unchanged title is not set again at the next flush.
    if (title_) setWindowTitle(*std::exchange(title_, std::nullopt));
    if (cancelEnabled_) view_->setEnabled("IDCANCEL", *std::exchange(cancelEnabled_, std::nullopt));
    for (const auto& [id, text] : texts_)
        if (view_->text(id) != text) view_->setText(id, text);
    texts_.clear();
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR"); bar && bar_)
        bar->setValue(*std::exchange(bar_, std::nullopt));
}

} // namespace qarvo
