#include "Transfers/TransferDialog.h"

#include "Transfers/TransferProgressText.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <cmath>

namespace qarvo {

TransferDialog::TransferDialog(int index, const RCResource& script, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      script_(script), view_(new RCDialogView("transfer_dlg", script, this)), index_(index) {
    setWindowTitle(QString::fromStdString(view_->dialog().caption));
    setFixedSize(view_->size());
    // The panel shows what runs; it never takes the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(view_, &RCDialogView::buttonPressed, this, &TransferDialog::buttonPressed);
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR")) bar->setRange(0, 100);
}

QPoint TransferDialog::origin(const QRect& window, const QSize& panel, int index) {
    const int midX = window.x() + window.width() / 2, midY = window.y() + window.height() / 2;
    return {midX - panel.width() / 2, midY - panel.height() / 2 + (panel.height() + 4) * index};
}

void TransferDialog::place(const QWidget* window) {
    const QRect area =
        window ? window->frameGeometry()
               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                   : QRect(0, 0, 1024, 768));
    move(origin(area, frameGeometry().size(), window ? index_ : 0));
    show();
    raise();
}

void TransferDialog::update(const std::string& title, const TransPacket& packet, KanjiCode code, bool details,
                            bool cancelEnabled) {
    using Command = TransPacket::Command;
    setWindowTitle(QString::fromStdString(title));
    view_->setEnabled("IDCANCEL", cancelEnabled);
    view_->setText("TRANS_STATUS", "");
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR")) bar->setValue(0);
    if (details) {
        view_->setText("TRANS_REMOTE", packet.remote);
        view_->setText("TRANS_LOCAL", packet.local.string());
        view_->setText("TRANS_MODE", script_.string(packet.ascii ? "IDS_MSGJPN120" : "IDS_MSGJPN119"));
        view_->setText("TRANS_KANJI", script_.string(TransferProgressText::kanjiCodeId(code)));
        return;
    }
    view_->setText("TRANS_REMOTE", packet.command == Command::mkdRemote ? packet.remote : "");
    view_->setText("TRANS_LOCAL", packet.command == Command::mkdLocal ? packet.local.string() : "");
    view_->setText("TRANS_MODE", "");
    view_->setText("TRANS_KANJI", "");
}

void TransferDialog::formatProgress(std::int64_t done, std::int64_t total, std::int64_t thisRun,
                                    std::chrono::steady_clock::time_point start) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const auto line = TransferProgressText::format(done, total, thisRun, elapsed.count());
    view_->setText("TRANS_STATUS", line.text);
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR"))
        bar->setValue(static_cast<int>(std::lround(line.percent)));
}

void TransferDialog::showFinished() {
    view_->setText("TRANS_STATUS", script_.string("IDS_FINISHED"));
    if (auto* bar = view_->control<QProgressBar>("TRANS_TIME_BAR")) bar->setValue(100);
}

} // namespace qarvo
