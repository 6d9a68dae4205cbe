#pragma once
// Thrown when a stored record is not a JSON object at all; a wrong single field never throws.
#include <stdexcept>
#include <string>

namespace qarvo {

class RecordDecodeError : public std::runtime_error {
public:
    explicit RecordDecodeError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace qarvo
