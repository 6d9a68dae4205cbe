#include "Shell/MessageBoxAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace qarvo {

namespace {
QMessageBox::Icon iconFor(Alerts::Style style) {
    switch (style) {
    case Alerts::Style::warning:
        return QMessageBox::Warning;
    case Alerts::Style::critical:
        return QMessageBox::Critical;
    case Alerts::Style::information:
        break;
    }
    return QMessageBox::Information;
}
} // namespace

int MessageBoxAlerts::show(const Request& request) {
    QMessageBox box(request.parent);
    box.setIcon(iconFor(request.style));
    box.setWindowTitle(QStringLiteral("Qarvo Mac"));
    box.setText(QString::fromStdString(request.message));
    box.setInformativeText(QString::fromStdString(request.informativeText));
    std::vector<std::string> titles = request.buttons;
    if (titles.empty()) titles.push_back("OK");
    std::vector<QPushButton*> buttons;
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // The first button is the default; a second one answers Escape, as alerts do.
        const QMessageBox::ButtonRole role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[index]), role));
    }
    box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t index = 0; index < buttons.size(); ++index)
        if (box.clickedButton() == buttons[index]) return static_cast<int>(index);
    // Closed without a button: the last one, the way out ("Cancel", "Later"); OK when it is alone.
    return static_cast<int>(buttons.size()) - 1;
}

} // namespace qarvo
