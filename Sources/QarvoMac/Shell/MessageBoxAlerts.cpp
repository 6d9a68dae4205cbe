#include "Shell/MessageBoxAlerts.h"

#include "Dialogs/ModalRun.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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
// A password-style field under the message, where an alert asks for a secret.
QLineEdit* secureField(QMessageBox& box) {
    auto* field = new QLineEdit(&box);
    field->setEchoMode(QLineEdit::Password);
    field->setFixedSize(280, 24);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    return field;
}
} // namespace

int MessageBoxAlerts::show(const Request& request) {
    QMessageBox box(request.parent);
    box.setIcon(iconFor(request.style));
    box.setWindowTitle(QStringLiteral("Qarvo Mac"));
    // Alerts carry servers' words (prompts, paths, replies): never read as markup, never a link.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.message));
    box.setInformativeText(QString::fromStdString(request.informativeText));
    // The informative text has no format of its own to set; its label goes by the name Qt gives it.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    std::vector<std::string> titles = request.buttons;
    if (titles.empty()) titles.push_back("OK");
    std::vector<QPushButton*> buttons;
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // The first button is the default; a second one answers Escape, as alerts do.
        const QMessageBox::ButtonRole role = index == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[index]), role));
    }
    box.setDefaultButton(buttons.front());
    QLineEdit* field = request.secureText ? secureField(box) : nullptr;
    ModalRun::exec(box);
    if (field) *request.secureText = field->text().toStdString();
    for (std::size_t index = 0; index < buttons.size(); ++index)
        if (box.clickedButton() == buttons[index]) return static_cast<int>(index);
    // Closed without a button: the last one, the way out ("Cancel", "Later"); OK when it is alone.
    return static_cast<int>(buttons.size()) - 1;
}

} // namespace qarvo
