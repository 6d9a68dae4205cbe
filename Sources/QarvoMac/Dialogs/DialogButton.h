#pragma once
// A push button of a dialog. Its frame is larger than the bezel it draws, leaving the margin a
// rounded Mac button keeps around its face, so templates laid out for that look keep their spacing.
#include <QPushButton>

namespace qarvo {

class DialogButton : public QPushButton {
    Q_OBJECT
public:
    explicit DialogButton(const QString& title, QWidget* parent = nullptr);

    // The width the title needs, bezel margins included.
    int fittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qarvo
