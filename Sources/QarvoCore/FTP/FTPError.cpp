/*
 * Picks the resume refusal's text through L, in Japanese or English.
 */
#include "FTP/FTPError.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

std::string FTPError::resumeUnsupported() {
    return L("レジュームできません", "Resume is not supported");
}

} // namespace qarvo
