/*
 * Runs checks, notes and dumps through append, which keeps the entry in memory, updates the
 * failure flag and hands the joined text to write.
 */
#include "SelfTests/ResultFile.h"

#include "Platform/AtomicFile.h"

#include <system_error>

namespace qarvo {

void ResultFile::append(const std::string& line) {
    // Looks at the start of the entry alone, so an "NG " further down in a task dump does not mark
    // the run as failed.
    if (line.starts_with("NG ")) failed_ = true;
    lines_.push_back(line);
    write(path_, text(lines_));
}

void ResultFile::check(bool passed, const std::string& text) {
    append((passed ? "OK " : "NG ") + text);
}

void ResultFile::taskDump(const std::string& taskLog) {
    append("--- タスクウインドウ ---\n" + taskLog);
}

std::string ResultFile::text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void ResultFile::write(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    // A bare name such as "result.txt" has an empty parent path, hence the check of ".".
    if (path.empty() ||
        !std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path(), error))
        return;
    try {
        AtomicFile::write(path, text);
    } catch (const std::system_error&) {
        // A result that cannot be written leaves the run going on; the exit status still tells.
    }
}

} // namespace qarvo
