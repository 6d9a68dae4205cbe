#pragma once
// A transfer worker's floating progress panel, built from "transfer_dlg": what the worker does,
// the paths, mode and text code of a transfer, and a progress line with a bar. With several
// workers the panels stand one below the other over the main window.
#include "Dialogs/RCDialogView.h"
#include "Settings/KanjiCode.h"
#include "Transfers/TransPacket.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qarvo {

class TransferDialog : public QWidget {
    Q_OBJECT
public:
    TransferDialog(int index, const RCResource& script = RCResource::shared(), QWidget* parent = nullptr);

    // Where panel `index` stands over a window: worker 0 centred, each further one a panel height
    // and four points lower.
    static QPoint origin(const QRect& window, const QSize& panel, int index);
    // Over the window, or centred on the screen without one; shown without taking the focus.
    void place(const QWidget* window);
    // A new packet: title, paths, mode and text code of a transfer (details), an empty progress line.
    void update(const std::string& title, const TransPacket& packet, KanjiCode code, bool details,
                bool cancelEnabled);
    // The progress line: sizes and bar count the whole file, the rate only this run's bytes.
    void formatProgress(std::int64_t done, std::int64_t total, std::int64_t thisRun,
                        std::chrono::steady_clock::time_point start);
    void showFinished();

    RCDialogView* view() const { return view_; }
    int index() const { return index_; }
signals:
    // The id of a pressed button: IDCANCEL, TRANS_STOP_NEXT or TRANS_STOP_ALL.
    void buttonPressed(const std::string& id);

private:
    const RCResource& script_;
    RCDialogView* const view_;
    const int index_;
};

} // namespace qarvo
