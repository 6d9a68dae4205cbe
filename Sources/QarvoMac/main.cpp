// The qarvo program: reads its command line, reports a problem in it, and shows the main window.
#include "Settings/StartupOptions.h"
#include "Shell/MainThreadHop.h"
#include "Shell/MainWindowController.h"

#include <QApplication>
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
    QApplication application(argc, argv);
    qarvo::MainThreadHop::install(&application);
    qarvo::MainWindowController window;
    window.show();
    return QApplication::exec();
}
