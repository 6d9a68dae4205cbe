/*
 * Puts the prompts on screen with Qt's modal dialogs, so each question blocks its caller until it
 * is answered. Texts arrive as UTF-8 strings and are converted at this border. One shared object,
 * reached through standard, serves the whole program and keeps no state between calls.
 */
#include "HostDialogs/UserPrompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qarvo {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The types "ini" and "reg" become "*.ini *.reg"; no types give an empty string.
QString nameFilter(const std::vector<std::string>& types) {
    if (types.empty()) return {};
    QStringList patterns;
    for (const std::string& type : types)
        patterns << "*." + qtext(type);
    return patterns.join(' ');
}

class StandardPrompts : public UserPrompts {
public:
    void alert(QWidget* parent, const std::string& message, const std::string& informative) override {
        // No button is added, so QMessageBox supplies its own OK.
        QMessageBox box(parent);
        box.setText(qtext(message));
        box.setInformativeText(qtext(informative));
        box.exec();
    }

    std::size_t ask(QWidget* parent, const std::string& message, const std::string& informative,
                    const std::vector<std::string>& buttons) override {
        QMessageBox box(parent);
        box.setText(qtext(message));
        box.setInformativeText(qtext(informative));
        std::vector<QAbstractButton*> added;
        for (const std::string& title : buttons)
            added.push_back(box.addButton(qtext(title), QMessageBox::ActionRole));
        // Escape and the window's close button count as pressing the last button, which is why
        // callers put cancel there.
        if (!added.empty()) box.setEscapeButton(added.back());
        box.exec();
        // Buttons are matched by pointer, so two with the same title stay distinct. With three
        // buttons, closing the alert gives 2.
        const auto found = std::find(added.begin(), added.end(), box.clickedButton());
        return found == added.end() ? buttons.size() - 1 : static_cast<std::size_t>(found - added.begin());
    }

    std::optional<std::filesystem::path> chooseFile(QWidget* parent, const FileChoice& choice) override {
        QFileDialog dialog(parent, qtext(choice.title.empty() ? choice.message : choice.title),
                           QString::fromStdString(choice.startFolder.string()));
        using Mode = FileChoice::Mode;
        dialog.setAcceptMode(choice.mode == Mode::saveFile ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
        dialog.setFileMode(choice.mode == Mode::openFolder ? QFileDialog::Directory
                           : choice.mode == Mode::saveFile ? QFileDialog::AnyFile
                                                           : QFileDialog::ExistingFile);
        // Adds hidden entries to what the dialog already lists; assigning the flag alone would
        // lose the files and folders.
        if (choice.showHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
        if (!choice.types.empty()) dialog.setNameFilter(nameFilter(choice.types));
        if (!choice.proposedName.empty()) dialog.selectFile(qtext(choice.proposedName));
        // When saving with type "ini", a typed "hosts" becomes "hosts.ini". The first type is the
        // one used.
        if (choice.mode == Mode::saveFile && !choice.types.empty())
            dialog.setDefaultSuffix(qtext(choice.types.front()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    }

    void openURL(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

} // namespace

UserPrompts& UserPrompts::standard() {
    static StandardPrompts prompts;
    return prompts;
}

} // namespace qarvo
