#pragma once
// What the command tests share: a window whose local pane shows a fresh folder inside the test
// home (so the Trash is the home's), selecting rows by name, and the task log.
#include "QarvoMac/ScriptedDialogs.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "TempDir.h"

#include <QDir>
#include <QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace qarvo::test {

inline std::string taskLog(const MainWindowController& window) {
    return window.taskView->toPlainText().toStdString();
}

inline std::vector<std::string> rowNames(const FileListPane& pane) {
    std::vector<std::string> names;
    for (const FileItem& item : pane.items)
        names.push_back(item.name);
    return names;
}

// Selects the shown rows of these names, and nothing else.
inline void selectNames(FileListPane& pane, const std::vector<std::string>& names) {
    std::vector<int> rows;
    for (std::size_t row = 0; row < pane.items.size(); ++row)
        if (std::find(names.begin(), names.end(), pane.items[row].name) != names.end())
            rows.push_back(static_cast<int>(row));
    pane.selectRows(rows);
}

class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        OptionStore::shared().options = Options();
        std::filesystem::create_directories(folder);
    }
    ~CommandTest() override {
        OptionStore::shared().options = Options();
        std::filesystem::remove_all(folder);
    }

    // Shows the local folder again and makes the local pane the active one.
    void showLocal() {
        window.setLocalDirectory(folder);
        window.activeRemote = false;
    }

    UIThreadHop hop;
    // Inside the test home, on the file system of its Trash.
    std::filesystem::path folder = std::filesystem::path(QDir::homePath().toStdString()) /
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MainWindowController window;
};

} // namespace qarvo::test
