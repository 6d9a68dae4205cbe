// The qarvo program: the application object, its delegate and the event loop.
#include "App/AppDelegate.h"
#include "Platform/MainThread.h"
#include "SelfTests/LaunchModes.h"
#include "Settings/StartupOptions.h"
#include "Shell/AppIdentity.h"
#include "Shell/AppSeams.h"
#include "Shell/MainThreadHop.h"
#include "Shell/RelaunchWait.h"

#include <QApplication>
#include <QIcon>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// Passwords given on the command line are blanked in the process's own argument vector once
// read, so that other users' process lists stop showing them.
void blankSecrets(int argc, char** argv, const std::vector<std::string>& arguments) {
    for (const qarvo::StartupOptions::SecretSpan& span : qarvo::StartupOptions::secretSpans(arguments)) {
        const int index = static_cast<int>(span.argument) + 1;
        if (index < argc) std::memset(argv[index] + span.offset, '*', span.length);
    }
}
} // namespace

int main(int argc, char** argv) {
    qarvo::RelaunchWait::waitIfAsked();
    // Qt takes its own options (such as -platform) out of argv here.
    QApplication application(argc, argv);
    QApplication::setApplicationName(qarvo::AppIdentity::desktopFileName());
    QApplication::setApplicationDisplayName(qarvo::AppIdentity::displayName());
    QApplication::setApplicationVersion(qarvo::AppIdentity::version());
    QApplication::setDesktopFileName(qarvo::AppIdentity::desktopFileName());
    QApplication::setWindowIcon(QIcon::fromTheme(qarvo::AppIdentity::desktopFileName()));
    qarvo::MainThreadHop::install(&application);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    blankSecrets(argc, argv, arguments);
    // Moved, not copied: the delegate's copy is the only one, and it forgets the master password.
    qarvo::AppDelegate delegate(qarvo::AppSeams::production(), std::move(arguments));
    const qarvo::LaunchModes modes(delegate);
    if (!delegate.applicationDidFinishLaunching()) return 1;
    const int status = QApplication::exec();
    // The delegate's window joins its connection queue below: nothing may wait for the UI thread.
    qarvo::MainThread::close();
    return status != 0 ? status : modes.exitStatus();
}
