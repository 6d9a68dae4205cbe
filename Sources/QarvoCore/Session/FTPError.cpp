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

} // namespace qarvo
