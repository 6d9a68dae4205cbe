#pragma once
// The questions the host and option dialogs put to the user outside their own templates: alerts,
// open and save choosers and opening a web page. Production shows QMessageBox, QFileDialog and
// QDesktopServices; tests hand the dialogs an object that answers and records.
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class UserPrompts {
public:
    struct FileChoice {
        enum class Mode { openFile, openFolder, saveFile };
        Mode mode = Mode::openFile;
        std::string title;
        std::string message;
        std::filesystem::path startFolder;
        std::string proposedName;
        std::vector<std::string> types; // file name extensions without the dot; empty: any
        bool showHidden = false;
    };

    virtual ~UserPrompts() = default;

    // A modal alert with one default button.
    virtual void alert(QWidget* parent, const std::string& message, const std::string& informative) = 0;
    // A modal alert with the given buttons; answers the index of the one pressed (the last one,
    // taken as cancel, when the alert is closed otherwise).
    virtual std::size_t ask(QWidget* parent, const std::string& message, const std::string& informative,
                            const std::vector<std::string>& buttons) = 0;
    // The chosen file or folder, or none when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFile(QWidget* parent, const FileChoice& choice) = 0;
    virtual void openURL(const QUrl& url) = 0;

    // The prompts of the running application.
    static UserPrompts& standard();
};

} // namespace qarvo
