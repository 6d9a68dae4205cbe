// The qarvo program: the application object, its delegate and the event loop.
#include "App/AppDelegate.h"
#include "Platform/MainThread.h"
#include "Platform/SecretWipe.h"
#include "SelfTests/LaunchModes.h"
#include "Settings/StartupOptions.h"
#include "Shell/AppIdentity.h"
#include "Shell/AppSeams.h"
#include "Shell/MainThreadHop.h"
#include "Shell/RelaunchWait.h"

#include <QApplication>
#include <QIcon>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
// Passwords given on the command line are blanked in the process's own argument vector at once,
// so that other users' process lists stop showing them; the words as given, by their place in
// memory, for the options that Qt leaves.
std::map<const char*, std::string> blankSecrets(int argc, char** argv) {
    std::map<const char*, std::string> given;
    for (int i = 1; i < argc; ++i)
        given[argv[i]] = argv[i];
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (const qarvo::StartupOptions::SecretSpan& span : qarvo::StartupOptions::secretSpans(words))
        std::memset(argv[span.argument + 1] + span.offset, '*', span.length);
    return given;
}
} // namespace

int main(int argc, char** argv) {
    std::map<const char*, std::string> given = blankSecrets(argc, argv);
    qarvo::RelaunchWait::waitIfAsked();
    // Qt takes its own options (such as -platform) out of argv here.
    QApplication application(argc, argv);
    QApplication::setApplicationName(qarvo::AppIdentity::desktopFileName());
    QApplication::setApplicationDisplayName(qarvo::AppIdentity::displayName());
    QApplication::setApplicationVersion(qarvo::AppIdentity::version());
    QApplication::setDesktopFileName(qarvo::AppIdentity::desktopFileName());
    QApplication::setWindowIcon(QIcon::fromTheme(qarvo::AppIdentity::desktopFileName()));
    qarvo::MainThreadHop::install(&application);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(given.count(argv[i]) ? given.at(argv[i]) : std::string(argv[i]));
    for (auto& [place, word] : given)
        qarvo::wipeSecret(word);
    // Moved, not copied: the delegate's copy is the only one, and it forgets the master password.
    qarvo::AppDelegate delegate(qarvo::AppSeams::production(), std::move(arguments));
    const qarvo::LaunchModes modes(delegate);
    if (!delegate.applicationDidFinishLaunching()) return 1;
    const int status = QApplication::exec();
    // The delegate's window joins its connection queue below: nothing may wait for the UI thread.
    qarvo::MainThread::close();
    return status != 0 ? status : modes.exitStatus();
}
