/*
 * Builds each help address once in a local static; the second copies the first and adds a
 * fragment.
 */
#include "Shell/WebLinks.h"

#include "Platform/AppPaths.h"
#include "Settings/AppLanguage.h"

namespace qarvo {

const QUrl& WebLinks::documentationURL() {
    // The language is picked on the first call and holds for the run.
    static const QUrl url = QUrl::fromLocalFile(QString::fromStdString(
        (AppPaths::manualFolder() / "docs" / "manual" / L("manual-ja.html", "manual-en.html")).string()));
    return url;
}

const QUrl& WebLinks::homePageURL() {
    static const QUrl url = [] {
        QUrl trouble = documentationURL();
        trouble.setFragment("trouble");
        return trouble;
    }();
    return url;
}

} // namespace qarvo
