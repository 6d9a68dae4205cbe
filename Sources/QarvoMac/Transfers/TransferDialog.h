#pragma once
// A transfer worker's floating progress panel, built from "transfer_dlg": what the worker does,
// the paths, mode and text code of a transfer, and a progress line with a bar. With several
// workers the panels stand one below the other over the main window. What it is told reaches the
// screen at most about thirty times a second: small files would otherwise cost a repaint each.
#include "Dialogs/RCDialogView.h"
#include "Settings/KanjiCode.h"
#include "Transfers/TransPacket.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qarvo {

class TransferDialog : public QWidget {
    Q_OBJECT
public:
    TransferDialog(int index, const RCResource& script = RCResource::shared(), QWidget* parent = nullptr);

    // Where the frame of panel `index` of `count` stands over a window: worker 0 centred, each
    // further one a panel height and four points lower; the stack moves up to stay within the
    // screen's available area, and where it is too tall even so, the panels overlap evenly.
    static QPoint origin(const QRect& window, const QSize& panel, int index, int count, const QRect& screen);
    // The size of the panel's frame as the window manager draws it; until it has framed the panel,
    // as thick as `window`'s frame.
    QSize frameSize(const QWidget* window) const;
    // Over the window as one of `count` panels whose frames are `frame` large, or centred on the
    // screen without a window.
    void moveOver(const QWidget* window, int count, const QSize& frame);
    // The same, and shown without taking the focus.
    void place(const QWidget* window, int count, const QSize& frame);
    // A new packet: title, paths, mode and text code of a transfer (details), an empty progress line.
    void update(const std::string& title, const TransPacket& packet, KanjiCode code, bool details,
                bool cancelEnabled);
    // The progress line: sizes and bar count the whole file, the rate only this run's bytes.
    void formatProgress(std::int64_t done, std::int64_t total, std::int64_t thisRun,
                        std::chrono::steady_clock::time_point start);
    void showFinished();
    // Puts what the panel was told on the screen now rather than at the next tick.
    void flush();

    RCDialogView* view() const { return view_; }
    int index() const { return index_; }
signals:
    // The id of a pressed button: IDCANCEL, TRANS_STOP_NEXT or TRANS_STOP_ALL.
    void buttonPressed(const std::string& id);
    // The window manager has framed the panel, or framed it anew: its frame has another size.
    void framed();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void setText(const std::string& id, std::string text);
    void setBar(int percent);

    const RCResource& script_;
    RCDialogView* const view_;
    const int index_;
    QTimer* const tick_;
    std::optional<QString> title_;
    std::optional<bool> cancelEnabled_;
    std::optional<int> bar_;
    std::map<std::string, std::string> texts_;
    QSize framedSize_;
};

} // namespace qarvo
