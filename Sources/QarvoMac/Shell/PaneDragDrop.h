#pragma once
// Drag and drop between the file panes: what a dragged row carries (the private items and side
// types, no files), which drops a pane takes and with what operation, and where an accepted drop
// goes. A remote row dropped on the local pane is downloaded into the local folder; dropped on
// another program's folder, it is a file promise kept by a download into that folder.
#include "Text/FileItem.h"

#include <QString>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace qarvo {

struct PaneDragDrop {
    enum class Side { local, remote };
    enum class Operation { none, copy, move, generic };

    // The private types: the identifier followed by ".items" (the dragged names, one a line) and
    // ".side" ("local" or "remote").
    static QString itemsType();
    static QString sideType();
    static QString sideName(Side side);

    // What a pane hands its owner.
    struct Handlers {
        // Any accepted drop that is not a move inside the remote pane; answers whether it was taken.
        std::function<bool(const QMimeData&)> onDrop;
        // A move of remote rows onto a folder row of the remote pane, with that row's name.
        std::function<void(const std::string& folder)> moveHandler;
    };

    // Whether a row can be dragged: not past the end, not a drive and not "..".
    static bool canDrag(const std::vector<FileItem>& items, int row);
    // The items of the rows that can be dragged, in the rows' order.
    static std::vector<FileItem> draggable(const std::vector<FileItem>& items, const std::vector<int>& rows);
    // Writes the private types of these dragged items.
    static void writeTypes(QMimeData& data, Side side, const std::vector<FileItem>& dragged);
    // The drag data of these rows (rows that cannot be dragged are left out); none when no row can.
    static QMimeData* dragData(Side side, const std::vector<FileItem>& items, const std::vector<int>& rows);

    struct Target {
        // The row under the drop and whether it is on that row (not between rows); -1: none.
        int row = -1;
        bool onRow = false;
    };
    struct Verdict {
        Operation operation = Operation::none;
        // True when the drop goes to the whole table rather than the row.
        bool wholeTable = false;
    };
    static Verdict validate(Side own, const QMimeData& data, const Target& target,
                            const std::vector<FileItem>& items, const std::set<int>& selectedRows,
                            int moveMode);
    // Hands an accepted drop on; answers the drop's result.
    static bool accept(Side own, const QMimeData& data, int row, const std::vector<FileItem>& items,
                       const Handlers& handlers);

    // A promise kept: hands the items and the receiving folder to the owner on a later turn of the
    // UI thread, after the receiver has had its answer.
    using PromiseHandler = std::function<void(const std::vector<FileItem>&, const std::filesystem::path&)>;
    static void promiseDrop(const std::vector<FileItem>& items, const std::filesystem::path& folder,
                            const PromiseHandler& onPromiseDrop);
};

} // namespace qarvo
