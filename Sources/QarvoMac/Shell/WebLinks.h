#pragma once
// Where help takes the user. The program has no web pages of its own: its manual is the README and
// its pictures, installed with it, and that is what the help commands, the help buttons and the
// About box open.
#include <QUrl>

namespace qarvo {

struct WebLinks {
    // The installed manual, built on first use and kept for the run.
    static const QUrl& documentationURL();
    // What the trouble-shooting command opens: the manual as well.
    static const QUrl& homePageURL();
};

} // namespace qarvo
