/*
 * Lists, starts and stops network services by running a command-line tool and reading the text it
 * prints. Queries pass from runTool through parseServiceList into Service records, which are then
 * filtered by category or activity. No list is kept between calls, so every query runs the tool
 * again. Starting and stopping discard the tool's output, so a caller learns the outcome only by
 * polling with waitForService, as disconnectAll does.
 */
#include "Network/NetworkConnection.h"

#include "Platform/AppPaths.h"
#include "Platform/Process.h"
#include "Platform/ProgramOverride.h"
#include "Text/UTF8Sequence.h"

#include <algorithm>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qarvo {

namespace {

constexpr const char* toolVariable = "QARVO_SCUTIL";
// A tool that neither answers nor ends within this time counts as printing nothing.
constexpr std::chrono::milliseconds toolTimeLimit{5'000};

bool isLineBreak(UChar c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The loop goes one step past the last character so that a final line without a break is still
// collected. In "a\r\nb" the CR ends "a", the LF then finds an empty span and adds nothing, and
// the extra step at index 4 adds "b".
std::vector<icu::UnicodeString> nonEmptyLines(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> lines;
    int32_t start = 0;
    for (int32_t i = 0; i <= text.length(); ++i) {
        if (i < text.length() && !isLineBreak(text.charAt(i))) continue;
        if (i > start) lines.emplace_back(text, start, i - start);
        start = i + 1;
    }
    return lines;
}

std::string group(icu::RegexMatcher& matcher, int number) {
    UErrorCode status = U_ZERO_ERROR;
    // An optional group that took no part in the match starts at -1 and reads as empty text; the
    // enabled flag relies on this for a missing asterisk.
    if (matcher.start(number, status) < 0 || U_FAILURE(status)) return {};
    std::string text;
    matcher.group(number, status).toUTF8String(text);
    return text;
}

} // namespace

// Matches substrings regardless of case: "PPP:L2TP" is a VPN because it contains "l2tp", while a
// kind with none of the keywords, even an empty one, counts as dial-up.
NetworkConnection::Category NetworkConnection::Service::category() const {
    std::string lower = kind;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* keyword : {"l2tp", "pptp", "ipsec", "ikev2", "vpn"})
        if (lower.find(keyword) != std::string::npos) return Category::vpn;
    return Category::dialup;
}

std::vector<NetworkConnection::Service> NetworkConnection::parseServiceList(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // Groups are the asterisk, status, 36-character identifier, kind and name. The name runs
    // greedily to the last quote that fits, so it may itself contain quotes.
    const icu::UnicodeString expression = icu::UnicodeString::fromUTF8(
        R"re(^\s*(\*)?\s*\(([^)]*)\)\s+([0-9A-Fa-f-]{36})\s+(.*?)\s*"(.*)"\s*(\[.*\])?\s*$)re");
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(expression, 0, status));
    std::vector<Service> services;
    if (U_FAILURE(status)) return services;
    for (const auto& line : nonEmptyLines(icu::UnicodeString::fromUTF8(text))) {
        // The matcher refers to the line and the pattern without copying them, so both must
        // outlive it.
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(line, status));
        // A hostile line must not keep the caller busy: give up on it after a bounded effort.
        matcher->setTimeLimit(200, status);
        if (U_FAILURE(status)) return services;
        const bool matched = matcher->matches(status);
        if (U_FAILURE(status)) {
            // ICU calls do nothing while status holds an error, so without this reset one line
            // that timed out would end the whole parse.
            status = U_ZERO_ERROR;
            continue;
        }
        if (!matched) continue;
        services.push_back({.id = group(*matcher, 3),
                            .name = group(*matcher, 5),
                            .status = group(*matcher, 2),
                            .enabled = !group(*matcher, 1).empty(),
                            .kind = group(*matcher, 4)});
    }
    return services;
}

std::string NetworkConnection::toolPath() {
    if (auto standIn = ProgramOverride::program(toolVariable)) return standIn->string();
    return (AppPaths::executableFolder() / "qarvo-nc").string();
}

// Only the output is returned, so a tool that fails silently looks the same as one with nothing to
// list.
std::string NetworkConnection::runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{toolPath(), "--nc"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (argv[0].empty()) return {};
    auto result = Process::run(argv, {.timeLimit = toolTimeLimit});
    return UTF8Sequence::repaired(result.output);
}

std::vector<NetworkConnection::Service> NetworkConnection::listAll() {
    return parseServiceList(runTool({"list"}));
}

std::vector<NetworkConnection::Service> NetworkConnection::services(std::optional<Category> category) {
    auto all = listAll();
    if (category) std::erase_if(all, [&](const Service& s) { return s.category() != *category; });
    return all;
}

std::vector<NetworkConnection::Service> NetworkConnection::connections(std::optional<Category> category) {
    auto active = services(category);
    std::erase_if(active, [](const Service& s) { return !s.isActive(); });
    return active;
}

void NetworkConnection::start(const std::string& id) {
    runTool({"start", id});
}

void NetworkConnection::stop(const std::string& id) {
    runTool({"stop", id});
}

// Looks before sleeping, so a condition already met returns at once, even with a zero timeout. An
// unlisted service reaches done as nullopt. After a timeout the last state seen is returned, so
// the caller must check it.
std::optional<NetworkConnection::Service>
NetworkConnection::waitForService(const std::string& id,
                                  const std::function<bool(const std::optional<Service>&)>& done,
                                  double timeout, WaitClock& clock) {
    const double deadline = clock.now() + timeout;
    const auto lookUp = [&]() -> std::optional<Service> {
        for (auto& service : listAll())
            if (service.id == id) return service;
        return std::nullopt;
    };
    auto current = lookUp();
    while (!done(current) && clock.now() < deadline) {
        clock.sleep(pollInterval);
        current = lookUp();
    }
    return current;
}

void NetworkConnection::disconnectAll(const std::vector<Service>& services, const Notice& notice,
                                      WaitClock& clock) {
    if (services.empty()) return;
    notice(Event::disconnecting);
    // Every stop is requested before any waiting, so the services can go down side by side. The
    // waits then run in turn, each with its own stopWait, and a timeout does not keep the next
    // service from being waited for.
    for (const auto& service : services)
        stop(service.id);
    for (const auto& service : services)
        waitForService(
            service.id, [](const std::optional<Service>& s) { return !s || !s->isActive(); }, stopWait,
            clock);
}

} // namespace qarvo
