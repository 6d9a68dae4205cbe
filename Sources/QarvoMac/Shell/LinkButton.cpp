/*
 * Dresses a flat push button as a link and, on a click, hands its address to the shared opener.
 */
#include "Shell/LinkButton.h"

#include "Dialogs/RCDialogView.h"

namespace qarvo {

LinkButton::LinkButton(const QString& title, const QUrl& url, std::shared_ptr<Opener> opener, QWidget* parent)
    : QPushButton(title, parent), url_(url), opener_(std::move(opener)) {
    setFlat(true);
    QFont font = RCDialogView::dialogFont();
    font.setUnderline(true);
    setFont(font);
    QPalette colours = palette();
    // A button draws its text in the ButtonText role, so the link colour is copied into that role.
    colours.setColor(QPalette::ButtonText, colours.color(QPalette::Link));
    setPalette(colours);
    setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); }"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(url_.toString());
    connect(this, &QPushButton::clicked, this, [this] { opener_->openURL(url_); });
}

} // namespace qarvo
