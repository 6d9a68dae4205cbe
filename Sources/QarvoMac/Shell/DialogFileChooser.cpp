#include "Shell/DialogFileChooser.h"

#include <QFileDialog>

namespace qarvo {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString startPath(const FileChooser::Request& request) {
    const std::filesystem::path start =
        request.suggestedName.empty() ? request.directory : request.directory / request.suggestedName;
    return QString::fromStdString(start.string());
}

std::optional<std::filesystem::path> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return std::filesystem::path(path.toStdString());
}
} // namespace

std::optional<std::filesystem::path> DialogFileChooser::openFile(const Request& request) {
    return chosen(QFileDialog::getOpenFileName(request.parent, text(request.title), startPath(request),
                                               text(request.filter)));
}

std::optional<std::filesystem::path> DialogFileChooser::saveFile(const Request& request) {
    return chosen(QFileDialog::getSaveFileName(request.parent, text(request.title), startPath(request),
                                               text(request.filter)));
}

std::optional<std::filesystem::path> DialogFileChooser::chooseFolder(const Request& request) {
    return chosen(QFileDialog::getExistingDirectory(request.parent, text(request.title), startPath(request)));
}

} // namespace qarvo
