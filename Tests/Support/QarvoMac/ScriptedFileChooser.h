#pragma once
// File panels answered by the test: every request is recorded with its kind and answered with the
// next queued path; an empty queue (or a queued none) answers as a cancelled panel.
#include "Shell/FileChooser.h"

#include <deque>
#include <vector>

namespace qarvo::test {

class ScriptedFileChooser : public FileChooser {
public:
    enum class Kind { open, save, folder };
    struct Asked {
        Kind kind;
        Request request;
    };

    std::vector<Asked> asked;
    std::deque<std::optional<std::filesystem::path>> answers;

    std::optional<std::filesystem::path> openFile(const Request& request) override;
    std::optional<std::filesystem::path> saveFile(const Request& request) override;
    std::optional<std::filesystem::path> chooseFolder(const Request& request) override;

private:
    std::optional<std::filesystem::path> answer(Kind kind, const Request& request);
};

} // namespace qarvo::test
