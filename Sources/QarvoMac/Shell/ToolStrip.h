#pragma once
// A row of tool buttons built from item descriptions; a pressed button reports its command id.
// Check items of one group act as radio buttons; a check item without a group toggles alone.
#include "Shell/ToolButton.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class ToolStrip : public QWidget {
    Q_OBJECT
public:
    struct Item {
        enum class Kind { button, check, separator };
        Kind kind = Kind::separator;
        int image = -1;
        std::string command{};
        std::string tip{};
        std::optional<std::string> group{};

        static Item button(int image, std::string command, std::string tip);
        static Item check(int image, std::string command, std::string tip,
                          std::optional<std::string> group = std::nullopt);
        static Item separator() { return {}; }
    };

    ToolStrip(const std::vector<Item>& items, const std::vector<QPixmap>& images, QWidget* parent = nullptr);

    std::map<std::string, ToolButton*> buttons;
    std::map<std::string, std::vector<ToolButton*>> groups;
    std::function<void(const std::string&)> onCommand;
    int contentWidth = 4;

    void pressed(ToolButton* sender);
    // Mirrors a mode onto a check button; turning one on turns the rest of its groups off.
    void setState(const std::string& command, bool on);
    bool state(const std::string& command) const;
    void setEnabled(const std::string& command, bool enabled);
    bool isEnabled(const std::string& command) const;
    using QWidget::isEnabled;
    using QWidget::setEnabled;
    ToolButton* button(const std::string& command) const;

    QSize sizeHint() const override { return {contentWidth, 28}; }

private:
    std::vector<std::vector<ToolButton*>*> groupsOf(ToolButton* button);
};

} // namespace qarvo
