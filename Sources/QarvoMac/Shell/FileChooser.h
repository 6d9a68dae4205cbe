#pragma once
// The seam for open, save and folder panels, so tests choose files instead of a person.
// Production shows a QFileDialog (DialogFileChooser).
#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace qarvo {

class FileChooser {
public:
    struct Request {
        std::string title;
        // Where the panel starts; empty for the panel's own choice.
        std::filesystem::path directory;
        // Save panels: the name proposed.
        std::string suggestedName;
        // Qt name filters such as "Settings (*.ini)"; empty for all files.
        std::string filter;
        QWidget* parent = nullptr;
    };

    virtual ~FileChooser() = default;

    // Each answers the chosen path, or none when the panel was cancelled.
    virtual std::optional<std::filesystem::path> openFile(const Request& request) = 0;
    virtual std::optional<std::filesystem::path> saveFile(const Request& request) = 0;
    virtual std::optional<std::filesystem::path> chooseFolder(const Request& request) = 0;
};

} // namespace qarvo
