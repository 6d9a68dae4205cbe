#pragma once
// The content of the main window: the main tool strip, the two folder bars with their path boxes
// over the two lists, the task log and the status bar. Two splitters move the border between the
// lists and the one above the task log, within limits that keep every part usable.
#include <QWidget>

class QSplitter;

namespace qarvo {

class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolHeight = 28;
    static constexpr int sepa = 4;
    static constexpr int statusHeight = 22;
    // The least a list keeps: its width beside the splitter, its height above the task log.
    static constexpr int minimumListWidth = 40;
    static constexpr int minimumListHeight = 36;

    explicit MainView(QWidget* parent = nullptr);

    // Places the nine views; called once by the window's controller.
    void attach(QWidget* toolbar, QWidget* localBar, QWidget* remoteBar, QWidget* localPath,
                QWidget* remotePath, QWidget* localList, QWidget* remoteList, QWidget* task, QWidget* status);

    int localWidth() const;
    void setLocalWidth(int width);
    int taskHeight() const;
    void setTaskHeight(int height);
    QSplitter* listsSplitter() const { return lists_; }
    QSplitter* taskSplitter() const { return vertical_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* column(QWidget* bar, QWidget* path, QWidget* list);
    void applyPending();

    QSplitter* lists_ = nullptr;
    QSplitter* vertical_ = nullptr;
    int pendingLocalWidth_ = 389;
    int pendingTaskHeight_ = 100;
};

} // namespace qarvo
