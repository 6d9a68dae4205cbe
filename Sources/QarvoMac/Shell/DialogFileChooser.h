#pragma once
// File and folder choice through QFileDialog, run as the other dialogs run (ModalRun).
#include "Shell/FileChooser.h"

namespace qarvo {

class DialogFileChooser : public FileChooser {
public:
    std::optional<std::filesystem::path> openFile(const Request& request) override;
    std::optional<std::filesystem::path> saveFile(const Request& request) override;
    std::optional<std::filesystem::path> chooseFolder(const Request& request) override;
};

} // namespace qarvo
