/*
 * Answers the program's requests to the desktop without acting on them. Each request is recorded
 * before `succeeds` is answered, so a test can also check the ones it lets fail.
 */
#include "QarvoMac/RecordingOpener.h"

namespace qarvo::test {

bool RecordingOpener::openURL(const QUrl& url) {
    opened.push_back(url);
    return succeeds;
}

// The path is ignored, so a missing file gets the same answer as a real one.
std::optional<std::string> RecordingOpener::applicationFor(const std::filesystem::path&) {
    return hasApplications ? std::optional(application) : std::nullopt;
}

bool RecordingOpener::runsAsProgram(const std::filesystem::path&) {
    return programs;
}

bool RecordingOpener::openAsText(const std::filesystem::path& file) {
    openedAsText.push_back(file);
    return succeeds;
}

bool RecordingOpener::startDetached(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& environment) {
    started.push_back({program, arguments, environment});
    return succeeds;
}

} // namespace qarvo::test
