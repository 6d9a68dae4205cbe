#pragma once
// The editable path box above a file pane. While not edited, breadcrumbs cover its text; editing
// starts on a click beside the parts or when the box takes the focus (Tab), and ends (Return,
// Escape, or the focus going elsewhere) by showing the path last set from outside, which the
// owner's Return action may have just set; Return and Escape hand the focus on to the next control.
#include "Shell/PathCrumbs.h"

#include <QComboBox>
#include <functional>
#include <string>

namespace qarvo {

class PathComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PathComboBox(QWidget* parent = nullptr);

    // Called with the folder of a clicked breadcrumb.
    std::function<void(const std::string&)> onSelectPath;
    // The owner's action for Return in the text field, called before editing ends.
    std::function<void(const std::string&)> onEnter;
    PathCrumbs* const crumbs;

    std::string text() const { return currentText().toStdString(); }
    void setText(const std::string& text);
    void setBoxFont(const QFont& font);
    void setBoxEnabled(bool enabled);
    // Appends the path to the drop-down list unless it is empty (a folder the server would not name
    // has no path to go back to) or an entry equals it.
    void remember(const std::string& path);
    bool isEditing() const { return editing_; }

    void syncCrumbs();
    void beginEditing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The combo box, not its line edit, receives the focus and the keys.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPath(const QString& path);
    void endEditing();
    void returnPressed();
    void leave();

    bool editing_ = false;
};

} // namespace qarvo
