/*
 * The text is built once, from message_, as the parameter is already moved from.
 */
#include "SSH/SFTPStatusError.h"

namespace qarvo {

SFTPStatusError::SFTPStatusError(std::uint32_t code, std::string message)
    : code_(code), message_(std::move(message)),
      description_(message_.empty() ? "SFTP error " + std::to_string(code_) : message_) {}

} // namespace qarvo
