#pragma once
// A borderless button that shows its title as an underlined link and opens its address through
// the opener; its tool tip is the address.
#include "Shell/Opener.h"

#include <QPushButton>
#include <QUrl>
#include <memory>

namespace qarvo {

class LinkButton : public QPushButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, const QUrl& url, std::shared_ptr<Opener> opener,
               QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }

private:
    QUrl url_;
    std::shared_ptr<Opener> opener_;
};

} // namespace qarvo
