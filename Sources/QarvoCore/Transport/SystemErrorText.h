#pragma once
// The system's own text for an error number, as network failure messages carry it.
#include <cstring>
#include <string>

namespace qarvo {

inline std::string systemErrorText(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace qarvo
