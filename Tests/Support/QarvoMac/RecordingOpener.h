#pragma once
// An opener that opens nothing: it records the addresses and the programs with their arguments
// and environment, and answers `succeeds`.
#include "Shell/Opener.h"

#include <vector>

namespace qarvo::test {

class RecordingOpener : public Opener {
public:
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };

    std::vector<QUrl> opened;
    std::vector<Started> started;
    bool succeeds = true;

    bool openURL(const QUrl& url) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {}) override;
};

} // namespace qarvo::test
