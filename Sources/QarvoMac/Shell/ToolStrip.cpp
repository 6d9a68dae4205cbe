/*
 * Lays out buttons from item descriptions and routes their clicks to one callback by command id.
 * The id is stored as each button's object name and as its key in the button map, so a click leads
 * from button to id and the setters from id to button. Check buttons of a group also sit in a
 * shared list, through which both clicks and outside state changes keep at most one of them on.
 */
#include "Shell/ToolStrip.h"

#include "Shell/ImageStrips.h"

namespace qarvo {

ToolStrip::Item ToolStrip::Item::button(int image, std::string command, std::string tip) {
    return {Kind::button, image, std::move(command), std::move(tip), std::nullopt};
}

ToolStrip::Item ToolStrip::Item::check(int image, std::string command, std::string tip,
                                       std::optional<std::string> group) {
    return {Kind::check, image, std::move(command), std::move(tip), std::move(group)};
}

// The buttons are children of the strip, which deletes them; both maps hold plain pointers to
// them. Positions are fixed here: a button, a separator and a button start from x = 4, place the
// buttons at 4 and 36 and leave a content width of 60.
ToolStrip::ToolStrip(const std::vector<Item>& items, const std::vector<QPixmap>& images, QWidget* parent)
    : QWidget(parent) {
    int x = 4;
    for (const Item& item : items) {
        if (item.kind == Item::Kind::separator) {
            x += 8;
            continue;
        }
        auto* button = new ToolButton(this);
        button->setGeometry(x, 2, 24, 24);
        button->setImage(ImageStrips::cell(images, item.image));
        button->setToolTip(QString::fromStdString(item.tip));
        button->setObjectName(QString::fromStdString(item.command));
        if (item.kind == Item::Kind::check) {
            button->isToggle = true;
            if (item.group)
                groups[*item.group].push_back(button);
            else
                button->standalone = true;
        }
        connect(button, &QAbstractButton::clicked, this, [this, button] { pressed(button); });
        buttons[item.command] = button;
        x += 24;
    }
    contentWidth = x;
    setMinimumHeight(28);
}

// The pointers lead into the group map itself, so they hold only while its entries stay.
std::vector<std::vector<ToolButton*>*> ToolStrip::groupsOf(ToolButton* button) {
    std::vector<std::vector<ToolButton*>*> found;
    for (auto& [name, members] : groups)
        if (std::find(members.begin(), members.end(), button) != members.end()) found.push_back(&members);
    return found;
}

// States change before the callback runs, so a handler that asks for the state sees the new one.
// Pressing a grouped button that is already on leaves it on.
void ToolStrip::pressed(ToolButton* sender) {
    if (!sender || sender->objectName().isEmpty()) return;
    if (sender->isToggle) {
        if (sender->standalone) sender->setState(!sender->state());
        for (auto* members : groupsOf(sender))
            for (ToolButton* member : *members)
                member->setState(member == sender);
    }
    if (onCommand) onCommand(sender->objectName().toStdString());
}

// Turning a button off touches no other, so a group can end up with none on. An unknown command is
// ignored.
void ToolStrip::setState(const std::string& command, bool on) {
    ToolButton* target = button(command);
    if (!target) return;
    if (on)
        for (auto* members : groupsOf(target))
            for (ToolButton* member : *members)
                member->setState(false);
    target->setState(on);
}

bool ToolStrip::state(const std::string& command) const {
    const ToolButton* target = button(command);
    return target && target->state();
}

void ToolStrip::setEnabled(const std::string& command, bool enabled) {
    if (ToolButton* target = button(command)) target->setEnabled(enabled);
}

bool ToolStrip::isEnabled(const std::string& command) const {
    const ToolButton* target = button(command);
    return target && target->isEnabled();
}

ToolButton* ToolStrip::button(const std::string& command) const {
    const auto found = buttons.find(command);
    return found == buttons.end() ? nullptr : found->second;
}

} // namespace qarvo
