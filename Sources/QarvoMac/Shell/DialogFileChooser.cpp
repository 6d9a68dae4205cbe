/*
 * Shows one modal QFileDialog for each request to open a file, save a file or choose a folder. The
 * three public methods differ just in the file mode and accept mode they pass to the shared
 * helper, which builds the panel, runs it through ModalRun and turns the first selected entry into
 * a path. Cancelling and an empty selection both come back as no path.
 */
#include "Shell/DialogFileChooser.h"

#include "Dialogs/ModalRun.h"

#include <QFileDialog>

namespace qarvo {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString startPath(const FileChooser::Request& request) {
    // With directory "/tmp" and name "a.ini" the panel starts at "/tmp/a.ini", which preselects
    // the name; without a name it starts at the folder.
    const std::filesystem::path start =
        request.suggestedName.empty() ? request.directory : request.directory / request.suggestedName;
    return QString::fromStdString(start.string());
}

// Runs the panel as the program's other dialogs run, so the menu bar stays usable meanwhile.
std::optional<std::filesystem::path> choose(const FileChooser::Request& request, QFileDialog::FileMode mode,
                                            QFileDialog::AcceptMode accept) {
    QFileDialog panel(request.parent, text(request.title), startPath(request), text(request.filter));
    panel.setFileMode(mode);
    panel.setAcceptMode(accept);
    if (mode == QFileDialog::Directory) panel.setOption(QFileDialog::ShowDirsOnly);
    if (ModalRun::exec(panel, request.parent) != QDialog::Accepted) return std::nullopt;
    const QStringList files = panel.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(files.front().toStdString());
}
} // namespace

std::optional<std::filesystem::path> DialogFileChooser::openFile(const Request& request) {
    return choose(request, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

// AnyFile lets the user type a name that does not exist yet, which ExistingFile would refuse.
std::optional<std::filesystem::path> DialogFileChooser::saveFile(const Request& request) {
    return choose(request, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

std::optional<std::filesystem::path> DialogFileChooser::chooseFolder(const Request& request) {
    return choose(request, QFileDialog::Directory, QFileDialog::AcceptOpen);
}

} // namespace qarvo
