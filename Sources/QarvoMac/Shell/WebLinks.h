#pragma once
// Where help takes the user. The program has no web pages of its own: its manual is a page for
// users in the user's language, installed with it, and that is what the help commands, the help
// buttons and the About box open in the browser.
#include <QUrl>

namespace qarvo {

struct WebLinks {
    // The installed manual, built on first use and kept for the run.
    static const QUrl& documentationURL();
    // What the trouble-shooting command opens: the manual's section on it.
    static const QUrl& homePageURL();
};

} // namespace qarvo
