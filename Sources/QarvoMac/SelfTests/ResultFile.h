#pragma once
// The result file of a self-test: an ordered list of lines (checks, notes, the task-window dump,
// "END") that every step appends to and that is written again, whole, after each line, so a run
// that stops early still leaves what it found. Write failures are ignored.
#include <filesystem>
#include <string>
#include <vector>

namespace qarvo {

class ResultFile {
public:
    explicit ResultFile(std::filesystem::path path) : path_(std::move(path)) {}

    void append(const std::string& line);
    // "OK " or "NG " followed by the check's text.
    void check(bool passed, const std::string& text);
    // The whole task log under its heading, as one entry spanning many lines.
    void taskDump(const std::string& taskLog);
    void end() { append("END"); }

    const std::vector<std::string>& lines() const { return lines_; }
    const std::filesystem::path& path() const { return path_; }
    // True once a check failed or an "NG " line was appended.
    bool failed() const { return failed_; }

    // The file's text: the lines joined by "\n" with one final "\n".
    static std::string text(const std::vector<std::string>& lines);
    // Replaces the file in one move; nothing is written when its folder does not exist.
    static void write(const std::filesystem::path& path, const std::string& text);

private:
    std::filesystem::path path_;
    std::vector<std::string> lines_;
    bool failed_ = false;
};

} // namespace qarvo
