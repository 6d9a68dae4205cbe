#pragma once
// The system's secure random source failed: nothing secret may then be written.
#include "Settings/AppLanguage.h"

#include <stdexcept>

namespace qarvo {

class RandomSourceError : public std::runtime_error {
public:
    RandomSourceError()
        : std::runtime_error(
              L("安全な乱数を得られませんでした。", "The system could not supply secure random bytes.")) {}
};

} // namespace qarvo
