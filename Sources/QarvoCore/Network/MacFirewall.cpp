/*
 * Runs the tool named by QARVO_FIREWALL_TOOL, reads one application's firewall state from its text
 * output, and builds the shell lines that change that state. status() asks four questions, each in
 * a process of its own, and finds the application in the listing by comparing paths in one normal
 * form. The shell lines are only returned as text; once one has been run elsewhere, waitFor()
 * repeats status() until the entry shows the wanted state. Without a tool the answers are empty,
 * which reads as everything off and the application not listed.
 */
#include "Network/MacFirewall.h"

#include "Platform/AppPaths.h"
#include "Platform/Process.h"
#include "Platform/ProgramOverride.h"
#include "Platform/StringHelpers.h"
#include "Text/UTF8Sequence.h"

#include <filesystem>

namespace qarvo {

namespace {
constexpr std::chrono::milliseconds toolTimeLimit{5'000};

// Splits at "\n", "\r" and "\r\n", the pair counting as one break: "a\r\nb" gives "a" and "b".
// Empty lines are kept, so the line after an entry is the one that follows it in the output.
std::vector<std::string> linesKeepingEmpty(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}
} // namespace

std::string MacFirewall::tool() {
    if (auto standIn = ProgramOverride::program("QARVO_FIREWALL_TOOL")) return standIn->string();
    return {};
}

std::string MacFirewall::runTool(const std::string& argument) {
    const auto path = tool();
    if (path.empty()) return {};
    return UTF8Sequence::repaired(
        Process::run({path, argument}, {.mergeStandardError = true, .timeLimit = toolTimeLimit}).output);
}

MacFirewall::Status MacFirewall::status(const std::string& app) {
    const auto global = runTool("--getglobalstate");
    const auto blockAll = runTool("--getblockall");
    const auto allowSigned = runTool("--getallowsigned");
    const auto listing = runTool("--listapps");
    return {.enabled = global.find("enabled") != std::string::npos,
            .blockAll = blockAll.find("ENABLED") != std::string::npos,
            .allowSigned = allowSigned.find("ENABLED") != std::string::npos,
            .app = appStateFromList(listing, app)};
}

std::string MacFirewall::standardPath(const std::string& path) {
    std::string expanded = path;
    if (expanded == "~" || expanded.starts_with("~/"))
        expanded = AppPaths::home().string() + expanded.substr(1);
    std::string normal = std::filesystem::path(expanded).lexically_normal().string();
    // The loop stops at one character, so the root keeps its slash; "/Apps/./X.app/" becomes
    // "/Apps/X.app".
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

MacFirewall::AppState MacFirewall::appStateFromList(const std::string& listing, const std::string& app) {
    const auto wanted = standardPath(app);
    const auto lines = linesKeepingEmpty(listing);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An entry's path follows the first ":  " of its line and its state stands on the next
        // line; an entry on the last line has none and counts as allowed.
        const auto mark = lines[i].find(":  ");
        if (mark == std::string::npos || standardPath(trimmed(lines[i].substr(mark + 3))) != wanted) continue;
        const std::string next = i + 1 < lines.size() ? lines[i + 1] : std::string();
        return next.find("Block") != std::string::npos ? AppState::blocked : AppState::allowed;
    }
    return AppState::notListed;
}

std::string MacFirewall::shellQuoted(const std::string& value) {
    std::string quoted = "'";
    for (char c : value)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The loop allows ten tries, about five seconds of sleeping, for the added application to be
// listed; the last step runs even if it never is.
std::string MacFirewall::command(bool allow, const std::string& app) {
    return "T=" + shellQuoted(tool()) + "; A=" + shellQuoted(app) +
           "; \"$T\" --add \"$A\"; for i in 1 2 3 4 5 6 7 8 9 10; do \"$T\" --listapps | grep -qF \"$A\" && "
           "break; "
           "sleep 0.5; done; \"$T\" " +
           (allow ? "--unblockapp" : "--blockapp") + " \"$A\"";
}

std::string MacFirewall::removeCommand(const std::string& app) {
    return shellQuoted(tool()) + " --remove " + shellQuoted(app);
}

MacFirewall::AppState MacFirewall::waitFor(AppState wanted, const std::string& app, double timeout,
                                           WaitClock& clock) {
    const double deadline = clock.now() + timeout;
    // One query is made even when the time-out is zero.
    auto current = status(app).app;
    while (current != wanted && clock.now() < deadline) {
        clock.sleep(0.3);
        current = status(app).app;
    }
    return current;
}

} // namespace qarvo
