#pragma once
// The editable path box above a file pane. While not edited, breadcrumbs cover its text; editing
// starts on a click beside the parts and ends by restoring the path last set from outside.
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
    // Appends the path to the drop-down list unless an entry equals it.
    void remember(const std::string& path);
    bool isEditing() const { return crumbs->isHidden(); }

    void syncCrumbs();
    void beginEditing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endEditing();
};

} // namespace qarvo
