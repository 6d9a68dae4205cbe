#pragma once
// One file list of the main window (local or remote): every entry of the listing in `allItems`,
// the shown rows in `items` (filter, dot files, sort, ".."), shown in a table or in list mode, and
// callbacks through which the owner learns what the user does.
#include "Shell/FileListModel.h"
#include "Text/FileItem.h"

#include <QFont>
#include <QIcon>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QScrollArea;
class QStackedWidget;

namespace qarvo {

class FileTableView;
class ListModeView;
class Spinner;

class FileListPane : public QObject {
    Q_OBJECT
public:
    explicit FileListPane(bool isRemote, QObject* parent = nullptr);
    ~FileListPane() override;

    const bool isRemote;
    // What the owner places in the window: the table or, in list mode, the list view.
    QStackedWidget* const scroll;
    FileTableView* const table;
    std::vector<FileItem> items;

    std::function<bool()> parentAllowed;
    std::function<void(const FileItem&)> onDoubleClick;
    std::function<void()> onSelectionChange;
    std::function<void()> onFocus;
    std::function<void()> onSortChange;

    std::vector<FileItem> allItems;
    std::optional<std::filesystem::path> localIconBase;
    int fileSort = 0;
    int dirSort = 0;
    std::string filter = "*";
    bool showDotFiles = true;
    bool reportMode = true;
    QFont listFont;
    Spinner* const spinner;

    FileListModel& model() { return model_; }
    ListModeView* listView();

    void refresh();
    std::vector<FileItem> selectedItems() const;
    std::vector<FileItem> shownItems() const;
    void setBusy(bool busy);
    bool isBusy() const;
    // Switches between the table and the list view; nothing happens when the mode is the same.
    void setReportMode(bool report);
    void setListFont(const QFont& font, int rowHeight);
    void sortByColumn(int column);
    // The width a column starts at: its set width, widened until its title and the widest common
    // value (a 10 GB size, the longest extension of the text-file patterns, a whole permission
    // string, a date with seconds) show uncut in the list font.
    int fittingWidth(int column) const;
    QIcon rowIcon(const FileItem& item) const;
    // Selects the rows with these indexes of `items` and nothing else.
    void selectRows(const std::vector<int>& rows);

protected:
    // Lays the list view out again when its scroll area changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FileListModel model_;
    QScrollArea* listScroll_ = nullptr;
    ListModeView* listView_ = nullptr;
    QObject* listViewport_ = nullptr;
};

} // namespace qarvo
