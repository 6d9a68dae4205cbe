#pragma once
// One square button of a tool strip: a picture, a hover outline, and for check items an on state
// that only the strip changes (a click never flips it by itself).
#include <QAbstractButton>
#include <QPixmap>

namespace qarvo {

class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget* parent = nullptr);

    bool isToggle = false;
    // A check button without a group: it toggles on its own.
    bool standalone = false;
    bool hover = false;

    bool state() const { return on_; }
    void setState(bool on);
    void setImage(const QPixmap& image) { image_ = image; }
    const QPixmap& image() const { return image_; }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The picture at the screen's pixel density, scaled smoothly from the strip's large cell.
    QPixmap scaledImage() const;

    bool on_ = false;
    QPixmap image_;
    mutable QPixmap scaled_;
};

} // namespace qarvo
