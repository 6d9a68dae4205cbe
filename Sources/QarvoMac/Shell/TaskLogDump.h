#pragma once
// The copy of the task log in the file that QARVO_DUMP_LOG names: made afresh for the run, readable
// by the user alone, each line appended as it comes, with control characters written as visible
// escapes so that a server's terminal codes do nothing to a terminal that shows the file.
#include "Platform/UniqueFd.h"

#include <QString>
#include <filesystem>
#include <memory>

namespace qarvo {

class TaskLogDump {
public:
    // None when the variable is unset or the file cannot be opened as ours.
    static std::unique_ptr<TaskLogDump> fromEnvironment();
    // Throws std::system_error when the file cannot be made, is a link, or is another user's.
    explicit TaskLogDump(const std::filesystem::path& file);

    void append(const QString& text);
    // The text with every control character but line feed and tab as "\xNN".
    static QString visible(const QString& text);

private:
    UniqueFd fd_;
};

} // namespace qarvo
