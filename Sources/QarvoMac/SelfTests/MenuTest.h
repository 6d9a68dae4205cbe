#pragma once
// The menu test: with the host list up, the application is driven through the modal situations
// whose menu rules the shell defines (the About box over the host list, another dialog over it,
// the options chosen while it runs); each situation's modal window and enabled items are written
// to a log, which a script compares. The About box is pictured. Ends the process with status 0.
#include "SelfTests/ModeRun.h"

#include <QList>
#include <QString>
#include <string>

class QAction;

namespace qarvo {

class MenuTest {
public:
    static bool start(ModeRun& run);

    MenuTest(ModeRun& run, std::string logPath);

    // "なし", "ホスト一覧" or the modal window's title in corner brackets.
    static std::string describeModal();
    // An item carrying the command id, searched depth first through the menus in their order.
    static QAction* findMenuItem(const QList<QAction*>& items, const std::string& id);
    // One line per leaf item of the menus below `items`, under the path prefix.
    static std::string dumpMenu(const QList<QAction*>& items, const std::string& prefix);

    void logMenuState(const std::string& label);
    void logModalState(const std::string& label);
    void chooseMenuItem(const std::string& id);
    void aboutShot();
    void nestedDialog();
    // Writes the log and leaves the process at once.
    [[noreturn]] void finish(int status);

private:
    static std::string title(const QString& text);
    void validate();

    ModeRun& run_;
    std::string logPath_;
    std::string log_;
};

} // namespace qarvo
