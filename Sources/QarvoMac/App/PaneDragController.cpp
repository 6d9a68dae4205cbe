/*
 * Turns mouse and drag events on a pane's table into drags of its rows and into transfer requests.
 * Each pane has its own controller filtering its viewport: a left press arms a drag, a long enough
 * move builds the data and runs it, and drag-over and drop events are put to the PaneDragDrop
 * rules with the row under the pointer. A drop comes back through paneHandlers to dropOnLocal or
 * dropOnRemote, which call the shared CommandHandlers, so no file is transferred here. The window,
 * pane and handlers are held by reference and must stay alive while events arrive.
 */
#include "App/PaneDragController.h"

#include "Settings/OptionStore.h"
#include "Shell/DirectSaveProperty.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/RemoteDragData.h"
#include "Transfers/DroppedItems.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <set>

namespace qarvo {

void PaneDragController::attach(MainWindowController& main, CommandHandlers& handlers) {
    for (FileListPane* pane : {main.local, main.remote}) {
        auto* controller = new PaneDragController(main, *pane, handlers);
        // The window deletes its child objects, so no other owner has to keep this pointer.
        controller->setParent(&main);
        pane->table->setAcceptDrops(true);
        pane->table->viewport()->setAcceptDrops(true);
        // A Qt item view gets its mouse and drag events on the viewport; a filter on the table
        // itself would miss them.
        pane->table->viewport()->installEventFilter(controller);
    }
}

PaneDragController::PaneDragController(MainWindowController& main, FileListPane& pane,
                                       CommandHandlers& handlers)
    : main_(main), pane_(pane), handlers_(handlers) {}

PaneDragDrop::Side PaneDragController::side() const {
    return pane_.isRemote ? PaneDragDrop::Side::remote : PaneDragDrop::Side::local;
}

// The lambdas hold `this`, so the result must not be kept longer than the controller. Only the
// remote pane sets moveHandler; for the local pane it stays empty.
PaneDragDrop::Handlers PaneDragController::paneHandlers() {
    PaneDragDrop::Handlers handlers;
    if (pane_.isRemote) {
        handlers.onDrop = [this](const QMimeData& data) { return dropOnRemote(data); };
        handlers.moveHandler = [this](const std::string& folder) {
            CommandHandlers::call(handlers_.moveToParent, folder);
        };
    } else {
        handlers.onDrop = [this](const QMimeData& data) { return dropOnLocal(data); };
    }
    return handlers;
}

// The program's own item type is tested before file URLs, so rows dragged from a pane become a
// transfer and not a change of folder. False means the drop was not used.
bool PaneDragController::dropOnLocal(const QMimeData& data) {
    if (data.hasFormat(PaneDragDrop::itemsType())) {
        // Remote rows on this pane: downloaded into the folder it shows.
        if (!main_.isConnected()) return false;
        CommandHandlers::call(handlers_.download, main_.remote->selectedItems(), false,
                              CommandHandlers::Folder{});
        return true;
    }
    // The first local file URL decides and the rest are ignored: a dropped folder is shown itself,
    // while /data/in/a.txt shows /data/in.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path path = url.toLocalFile().toStdString();
        // With an error code is_directory does not throw; a path that cannot be examined counts as
        // a file, so its parent is shown.
        std::error_code ignored;
        main_.setLocalDirectory(std::filesystem::is_directory(path, ignored) ? path : path.parent_path());
        return true;
    }
    return false;
}

// Both kinds of drop need a connection. Pane rows are taken from the local pane's selection at
// this moment, not from the dragged data.
bool PaneDragController::dropOnRemote(const QMimeData& data) {
    if (!main_.isConnected()) return false;
    if (data.hasFormat(PaneDragDrop::itemsType())) {
        CommandHandlers::call(handlers_.upload, main_.local->selectedItems(), false,
                              CommandHandlers::Folder{});
        return true;
    }
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    const auto groups = DroppedItems::byFolder(files);
    if (groups.empty()) return false;
    // One request per folder, so every item is found where it lies, not beside the first one.
    for (const auto& group : groups)
        CommandHandlers::call(handlers_.upload, group.items, false, CommandHandlers::Folder{group.folder});
    return true;
}

// The target folder is named here, whereas dropOnLocal passes an empty Folder.
void PaneDragController::promiseDropDownload(const std::vector<FileItem>& items,
                                             const std::filesystem::path& folder) {
    CommandHandlers::call(handlers_.download, items, false, CommandHandlers::Folder{folder});
}

// Returning true keeps the event from the table. Drag-over and drop events end here, so the
// table's own drop handling cannot answer them a second time; presses and releases go on to it for
// normal selection.
bool PaneDragController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        return startDragIfMoved(event);
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return handleDragOver(static_cast<QDropEvent*>(event));
    case QEvent::Drop:
        handleDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool PaneDragController::startDragIfMoved(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        // A press of another button disarms, so only a left press can lead to a drag.
        pressed_ = mouse->button() == Qt::LeftButton;
        pressedAt_ = mouse->position().toPoint();
        return false;
    }
    // The distance is horizontal plus vertical: with a start distance of 10, a move of 6 and 3 is
    // still a click, and 6 and 4 starts the drag. Shorter moves are left to the table.
    if (!pressed_ || !(mouse->buttons() & Qt::LeftButton) ||
        (mouse->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Disarmed before exec, which returns only when the drag is over and may take the button
    // release with it; otherwise the next move could start a second drag.
    pressed_ = false;
    std::vector<int> rows;
    for (const QModelIndex& index : pane_.table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    QMimeData* data = dragData(rows);
    // Nothing draggable is selected: this move is swallowed, and no new attempt is made until the
    // next press.
    if (!data) return true;
    auto* drag = new QDrag(pane_.table);
    // Qt keeps a dropped drag until its receiver says it has finished, and deletes it then: as a
    // child of the table it would go with the window while a receiver (an error box of a file
    // manager) still has it, and the next drag would meet a deleted one.
    drag->setParent(nullptr);
    drag->setMimeData(data);
    // The drag window exists once the drag has begun, inside exec: the name goes on it then.
    if (auto* promise = qobject_cast<RemoteDragData*>(data))
        QTimer::singleShot(0, drag, [name = promise->proposedName()] { DirectSaveProperty::propose(name); });
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return true;
}

// Remote rows carry a file promise where the desktop has one (X11); under Wayland there is no
// such protocol and they can only be dropped on this program's own panes.
QMimeData* PaneDragController::dragData(const std::vector<int>& rows) {
    const std::vector<FileItem> dragged = PaneDragDrop::draggable(pane_.items, rows);
    if (dragged.empty()) return nullptr;
    QMimeData* data = nullptr;
    if (pane_.isRemote && DirectSaveProperty::available()) {
        // The drag has no parent and can outlive the window, so both callbacks go through a
        // guarded pointer and do nothing once the controller is gone.
        QPointer<PaneDragController> controller(this);
        const auto keep = [controller](const std::vector<FileItem>& items,
                                       const std::filesystem::path& folder) {
            PaneDragDrop::promiseDrop(items, folder, [controller](const auto& promised, const auto& into) {
                if (controller) controller->promiseDropDownload(promised, into);
            });
        };
        const auto refuse = [controller](const QByteArray& uri) {
            if (controller)
                controller->main_.appendTaskLog(
                    controller->main_.rc.string("IDS_DRAG_REFUSED", {uri.toStdString()}));
        };
        data = new RemoteDragData(dragged, keep, refuse);
    } else {
        data = new QMimeData;
    }
    // Both kinds of data get the pane types, so a remote row with a file promise can still be
    // dropped on this program's own panes.
    PaneDragDrop::writeTypes(*data, side(), dragged);
    return data;
}

PaneDragDrop::Target PaneDragController::targetAt(const QPoint& position) const {
    const QModelIndex index = pane_.table->indexAt(position);
    if (!index.isValid()) return {};
    // Near a row's top or bottom edge the drop falls between rows, as the table's indicator shows.
    const QRect rect = pane_.table->visualRect(index);
    // For a row from y 40 to 59, positions 43 to 56 are on the row; the strips above and below
    // count as between rows.
    const bool onRow = position.y() > rect.top() + 2 && position.y() < rect.bottom() - 2;
    return {index.row(), onRow};
}

PaneDragDrop::Verdict PaneDragController::verdict(const QMimeData& data,
                                                  const PaneDragDrop::Target& target) const {
    std::set<int> selected;
    for (const QModelIndex& index : pane_.table->selectionModel()->selectedRows())
        selected.insert(index.row());
    return PaneDragDrop::validate(side(), data, target, pane_.items, selected,
                                  static_cast<int>(OptionStore::shared().options.moveMode));
}

// The verdict is worked out again for every enter and move event, since the row under the pointer
// changes. The result is always true, even for a refused drag, so the table cannot accept what the
// rules rejected.
bool PaneDragController::handleDragOver(QDropEvent* event) {
    switch (verdict(*event->mimeData(), targetAt(event->position().toPoint())).operation) {
    case PaneDragDrop::Operation::none:
        event->ignore();
        return true;
    case PaneDragDrop::Operation::move:
        event->setDropAction(Qt::MoveAction);
        break;
    case PaneDragDrop::Operation::copy:
        event->setDropAction(Qt::CopyAction);
        break;
    case PaneDragDrop::Operation::generic:
        event->acceptProposedAction();
        return true;
    }
    event->accept();
    return true;
}

void PaneDragController::handleDrop(QDropEvent* event) {
    const PaneDragDrop::Target target = targetAt(event->position().toPoint());
    // A drop that is not on a row is passed as row -1, whichever row is nearest.
    const bool taken = PaneDragDrop::accept(side(), *event->mimeData(), target.onRow ? target.row : -1,
                                            pane_.items, paneHandlers());
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace qarvo
