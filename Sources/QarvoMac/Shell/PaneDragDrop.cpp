/*
 * Builds the private drag data of a pane's rows, judges drops and passes them to the owner's
 * handlers. dragData filters the rows through draggable and canDrag, then writeTypes stores the
 * names and the source side. On the receiving end sideOf reads that side back, and both validate
 * and accept use it to tell a drag within the pane from one between panes or from elsewhere.
 */
#include "Shell/PaneDragDrop.h"

#include "Platform/MainThread.h"
#include "Shell/AppIdentity.h"

#include <QMimeData>
#include <QUrl>

namespace qarvo {

QString PaneDragDrop::itemsType() {
    return AppIdentity::identifier() + ".items";
}
QString PaneDragDrop::sideType() {
    return AppIdentity::identifier() + ".side";
}
QString PaneDragDrop::sideName(Side side) {
    return side == Side::local ? "local" : "remote";
}

bool PaneDragDrop::canDrag(const std::vector<FileItem>& items, int row) {
    // The range is tested first, as a negative row cast to size_t would index far past the end.
    if (row < 0 || row >= static_cast<int>(items.size())) return false;
    const FileItem& item = items[static_cast<std::size_t>(row)];
    return !item.isDrive && item.name != "..";
}

std::vector<FileItem> PaneDragDrop::draggable(const std::vector<FileItem>& items,
                                              const std::vector<int>& rows) {
    std::vector<FileItem> dragged;
    for (int row : rows)
        if (canDrag(items, row)) dragged.push_back(items[static_cast<std::size_t>(row)]);
    return dragged;
}

void PaneDragDrop::writeTypes(QMimeData& data, Side side, const std::vector<FileItem>& dragged) {
    QStringList names;
    for (const FileItem& item : dragged)
        names << QString::fromStdString(item.name);
    data.setData(itemsType(), names.join('\n').toUtf8());
    data.setData(sideType(), sideName(side).toUtf8());
}

QMimeData* PaneDragDrop::dragData(Side side, const std::vector<FileItem>& items,
                                  const std::vector<int>& rows) {
    const std::vector<FileItem> dragged = draggable(items, rows);
    // A null result means there is nothing to drag, so callers must check it; otherwise the new
    // object is handed to the caller.
    if (dragged.empty()) return nullptr;
    auto* data = new QMimeData;
    writeTypes(*data, side, dragged);
    return data;
}

namespace {
bool isRow(const std::vector<FileItem>& items, int row) {
    return row >= 0 && row < static_cast<int>(items.size());
}

// An empty string stands for a drag that did not start in a file pane.
QString sideOf(const QMimeData& data) {
    return data.hasFormat(PaneDragDrop::sideType()) ? QString::fromUtf8(data.data(PaneDragDrop::sideType()))
                                                    : QString();
}
} // namespace

PaneDragDrop::Verdict PaneDragDrop::validate(Side own, const QMimeData& data, const Target& target,
                                             const std::vector<FileItem>& items,
                                             const std::set<int>& selectedRows, int moveMode) {
    const QString side = sideOf(data);
    if (!side.isEmpty() && side != sideName(own)) return {Operation::copy, true};
    if (!side.isEmpty()) {
        // Only a folder row outside the selection can receive a move: with rows 2 and 3 selected,
        // a drop on folder row 5 is a move, while one on row 3 would put a folder into itself and
        // gets no operation.
        const bool ontoOtherFolder = own == Side::remote && target.onRow && isRow(items, target.row) &&
                                     items[static_cast<std::size_t>(target.row)].isDirectory &&
                                     !selectedRows.contains(target.row);
        if (ontoOtherFolder && moveMode != 2) return {Operation::move, false};
        return {};
    }
    if (own == Side::remote) return {Operation::copy, true};
    // One local file among the URLs is enough for the local pane to take the drop.
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (url.isLocalFile()) return {Operation::generic, true};
    return {Operation::none, true};
}

bool PaneDragDrop::accept(Side own, const QMimeData& data, int row, const std::vector<FileItem>& items,
                          const Handlers& handlers) {
    // Only the side and the row's range are tested here; the folder, selection and move mode rules
    // are in validate, which has to be asked first.
    if (sideOf(data) == "remote" && own == Side::remote && isRow(items, row)) {
        if (handlers.moveHandler) handlers.moveHandler(items[static_cast<std::size_t>(row)].name);
        return true;
    }
    return handlers.onDrop ? handlers.onDrop(data) : false;
}

void PaneDragDrop::promiseDrop(const std::vector<FileItem>& items, const std::filesystem::path& folder,
                               const PromiseHandler& onPromiseDrop) {
    if (!onPromiseDrop) return;
    // The lambda captures copies, since the caller's references may be gone by the time it runs.
    MainThread::runAsync([items, folder, onPromiseDrop] { onPromiseDrop(items, folder); });
}

} // namespace qarvo
