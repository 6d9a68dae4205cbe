#pragma once
// The real program run in one start-up mode to its end, in a home folder of its own, and the
// checks its pictures share.
#include "ChildProcess.h"
#include "TempHome.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace qarvo::test {

struct ModeRunResult {
    int exitCode = -1;
    std::chrono::milliseconds elapsed{0};
    std::string output;
};

// Runs the program with the variables until it ends by itself or `bound` passes (exit code -1).
inline ModeRunResult runMode(const TempHome& home, std::map<std::string, std::string> variables,
                             std::chrono::seconds bound) {
    variables.emplace("QT_QPA_PLATFORM", "offscreen");
    variables.emplace("QARVO_INI", (home.path() / "qarvo.ini").string());
    variables.emplace("QARVO_NO_HOSTLIST", "");
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program({std::string(QARVO_BUILD_BIN_DIR) + "/qarvo"},
                         {.environment = variables, .logFile = home.path() / "program.log"});
    ModeRunResult result;
    result.exitCode = program.waitForExit(bound);
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    result.output = program.log();
    return result;
}

// A PNG that holds more than one colour; empty text when it is fine, else what is wrong.
inline std::string pictureProblem(const std::filesystem::path& file, QSize expected = {}) {
    const QImage image(QString::fromStdString(file.string()), "PNG");
    if (image.isNull()) return file.filename().string() + ": no PNG picture";
    if (expected.isValid() && image.size() != expected)
        return file.filename().string() + ": " + std::to_string(image.width()) + "x" +
               std::to_string(image.height()) + " instead of " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return {};
    return file.filename().string() + ": blank";
}

} // namespace qarvo::test
