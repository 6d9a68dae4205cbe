#include "Shell/WebLinks.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

namespace {
QUrl localized(const std::string& japanese, const std::string& english) {
    return QUrl(QString::fromStdString(L(japanese, english)));
}
} // namespace

const QUrl& WebLinks::homePageURL() {
    static const QUrl url = localized("https://qarvo.example.org/ja/", "https://qarvo.example.org/en/");
    return url;
}

const QUrl& WebLinks::documentationURL() {
    static const QUrl url =
        localized("https://qarvo.example.org/ja/manual/", "https://qarvo.example.org/en/manual/");
    return url;
}

const QUrl& WebLinks::historyPageURL() {
    static const QUrl url = localized("https://qarvo.example.org/ja/manual/history.html",
                                      "https://qarvo.example.org/en/manual/history.html");
    return url;
}

const QUrl& WebLinks::contactURL() {
    static const QUrl url("https://qarvo.example.org/issues");
    return url;
}

} // namespace qarvo
