/*
 * Builds the ready-made session errors; L picks the language while each is built, so the text
 * stays fixed in the error.
 */
#include "Session/FTPError.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

std::string FTPError::resumeUnsupported() {
    return L("レジュームできません", "Resume is not supported");
}

FTPError FTPError::connectionClosed() {
    return FTPError(L("サーバーが接続を切りました", "The server closed the connection"),
                    Kind::connectionLost);
}

// Keeps the default kind, general, so only the message sets it apart.
FTPError FTPError::endedEarly(std::int64_t held, std::int64_t size) {
    const std::string got = std::to_string(held);
    const std::string wanted = std::to_string(size);
    return FTPError(L("データ接続が途中で切れました (" + got + " / " + wanted + " バイト)",
                      "The data connection ended early (" + got + " of " + wanted + " bytes)"));
}

} // namespace qarvo
