/*
 * Answers the three kinds of file panel from one shared queue, so paths must be queued in the
 * order the panels open, whatever their kind. A queued none is used up like a path.
 */
#include "QarvoMac/ScriptedFileChooser.h"

namespace qarvo::test {

std::optional<std::filesystem::path> ScriptedFileChooser::answer(Kind kind, const Request& request) {
    asked.push_back({kind, request});
    if (answers.empty()) return std::nullopt;
    std::optional<std::filesystem::path> path = answers.front();
    answers.pop_front();
    return path;
}

std::optional<std::filesystem::path> ScriptedFileChooser::openFile(const Request& request) {
    return answer(Kind::open, request);
}

std::optional<std::filesystem::path> ScriptedFileChooser::saveFile(const Request& request) {
    return answer(Kind::save, request);
}

std::optional<std::filesystem::path> ScriptedFileChooser::chooseFolder(const Request& request) {
    return answer(Kind::folder, request);
}

} // namespace qarvo::test
