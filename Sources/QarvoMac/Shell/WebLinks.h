#pragma once
// The application's web addresses, in the user-interface language's variant where there is one;
// built on first use and kept for the run.
#include <QUrl>

namespace qarvo {

struct WebLinks {
    static const QUrl& homePageURL();
    static const QUrl& documentationURL();
    static const QUrl& historyPageURL();
    static const QUrl& contactURL();
};

} // namespace qarvo
