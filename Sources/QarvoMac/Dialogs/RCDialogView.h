#pragma once
// A dialog template of the resource script built as widgets at the template's positions (dialog
// units scaled to points), with every control reachable by its resource-script id.
#include "Dialogs/RCResource.h"

#include <QFont>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;

namespace qarvo {

class RCDialogView : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalScale = 1.9;
    static constexpr double verticalScale = 1.95;

    // Builds the named template of `script`; throws RCResourceError when the script lacks it.
    explicit RCDialogView(const std::string& templateName, const RCResource& script = RCResource::shared(),
                          QWidget* parent = nullptr);

    const RCResource::Dialog& dialog() const { return dialog_; }
    // The widget standing for each control id.
    const std::map<std::string, QWidget*>& controls() const { return controls_; }
    QWidget* control(const std::string& id) const;
    template <class T> T* control(const std::string& id) const { return qobject_cast<T*>(control(id)); }
    const std::vector<std::vector<QAbstractButton*>>& radioGroups() const { return radioGroups_; }

    std::string text(const std::string& id) const;
    void setText(const std::string& id, const std::string& text);
    void setCheck(const std::string& id, bool on);
    bool isChecked(const std::string& id) const;
    void setEnabled(const std::string& id, bool enabled);
    bool isEnabled(const std::string& id) const;
    using QWidget::isEnabled;
    using QWidget::setEnabled;
    void selectRadio(QAbstractButton* button);

    // The exact size in points (the widget itself is sized to whole pixels).
    QSizeF pointSize() const { return size_; }
    // Makes the view taller by `points`, keeping its width; returns the former height.
    double growHeight(double points);

    // The system font at the given size in points, as every control of a dialog uses it.
    static QFont dialogFont(double points = 12);
    // Puts a widget at a rect in points, rounding each edge to whole pixels.
    static void place(QWidget* widget, const QRectF& points);

signals:
    // The control id of a pressed push button.
    void buttonPressed(const std::string& id);
    // The control id of a changed check box, radio button or pop-up.
    void changed(const std::string& id);

private:
    void buildControls();
    // The widget for one control, or none for kinds that show nothing. `behind` asks for it to sit
    // below the others; `registered` tells that it already entered itself in the table.
    QWidget* makeView(const RCResource::Control& control, const QRectF& rect, bool& behind, bool& registered);
    QWidget* makeLabel(const RCResource::Control& control, const QRectF& rect);
    QWidget* makeEdit(const RCResource::Control& control, const QRectF& rect);
    QWidget* makePushButton(const RCResource::Control& control, const QRectF& rect);
    QWidget* makeToggle(const RCResource::Control& control, const QRectF& rect, bool radio);
    QWidget* makeComboBox(const RCResource::Control& control, const QRectF& rect);
    QWidget* makeOutline(const RCResource::Control& control, const QRectF& rect);
    void registerControl(const std::string& id, QWidget* view);
    void clampToRightEdge();
    bool hasDefaultPushButton() const;

    RCResource::Dialog dialog_;
    QSizeF size_;
    std::map<std::string, QWidget*> controls_;
    std::vector<std::vector<QAbstractButton*>> radioGroups_;
    std::vector<QAbstractButton*> currentGroup_;
};

} // namespace qarvo
