#pragma once
// The About box: the resource script's "about_dlg" with its upper half rebuilt for this edition
// (title with version, copyright, description, links to the web site, what's new and contact) and
// the template's own credits moved below a heading.
#include "Dialogs/RCDialogController.h"
#include "Shell/Opener.h"

#include <memory>

namespace qarvo {

struct AboutDialog {
    // The version shown: the application's version, "0.1" when it has none.
    static std::string version();
    static std::unique_ptr<RCDialogController> make(std::shared_ptr<Opener> opener,
                                                    const RCResource& script = RCResource::shared());
};

} // namespace qarvo
