#pragma once
// Drags and drops on the two file panes of a window: starts drags of the selected rows, checks
// and takes drops by the pane rules, and turns an accepted drop into the window's request: a
// download or upload, a move into a remote folder, or a change of the local folder.
#include "Shell/CommandHandlers.h"
#include "Shell/PaneDragDrop.h"

#include <QObject>
#include <QPoint>

class QDropEvent;
class QMimeData;

namespace qarvo {

class FileListPane;
class MainWindowController;

class PaneDragController : public QObject {
    Q_OBJECT
public:
    // Makes both panes of the window drag sources and drop targets; owned by the window.
    static void attach(MainWindowController& main, CommandHandlers& handlers);

    PaneDragController(MainWindowController& main, FileListPane& pane, CommandHandlers& handlers);

    // The owner's side of a drop, as the pane rules hand it on.
    bool dropOnLocal(const QMimeData& data);
    bool dropOnRemote(const QMimeData& data);
    // Remote items promised to another program's folder: downloads them into that folder.
    void promiseDropDownload(const std::vector<FileItem>& items, const std::filesystem::path& folder);

    PaneDragDrop::Side side() const;
    PaneDragDrop::Handlers paneHandlers();
    // The pane rules' answer to a drag held over the target, with the pane's selection and the
    // move option as they are now.
    PaneDragDrop::Verdict verdict(const QMimeData& data, const PaneDragDrop::Target& target) const;
    // The data a drag of these rows carries (remote rows: with the file promise where the desktop
    // has one); none when no row can be dragged. The caller owns it.
    QMimeData* dragData(const std::vector<int>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool startDragIfMoved(QEvent* event);
    PaneDragDrop::Target targetAt(const QPoint& position) const;
    bool handleDragOver(QDropEvent* event);
    void handleDrop(QDropEvent* event);

    MainWindowController& main_;
    FileListPane& pane_;
    CommandHandlers& handlers_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

} // namespace qarvo
