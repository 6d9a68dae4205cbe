#pragma once
// A defect of the application's resource scripts that the program cannot work around, such as a
// dialog template that neither language's script defines; carries the message to show.
#include <stdexcept>
#include <string>

namespace qarvo {

class RCResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // The message for a template that the loaded scripts do not define.
    static RCResourceError missingTemplate(const std::string& name) {
        return RCResourceError("rc にダイアログ " + name + " がありません");
    }
};

} // namespace qarvo
