#include "Shell/WebLinks.h"

#include "Platform/AppPaths.h"

namespace qarvo {

const QUrl& WebLinks::documentationURL() {
    static const QUrl url =
        QUrl::fromLocalFile(QString::fromStdString((AppPaths::manualFolder() / "README.md").string()));
    return url;
}

const QUrl& WebLinks::homePageURL() {
    return documentationURL();
}

} // namespace qarvo
