// The qarvo program. Until the main window exists it reads its command line, reports a problem in
// it, and exits.
#include "Settings/StartupOptions.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        qarvo::StartupOptions::parse(qarvo::StartupOptions::userArguments(arguments));
    } catch (const qarvo::StartupOptions::Problem& problem) {
        std::cerr << "qarvo: " << problem.what() << "\n";
        return 2;
    }
    return 0;
}
