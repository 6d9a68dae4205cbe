// Times the host list on big trees: opening it over 1,000 hosts, a move down and up (each saves
// the whole tree), each shown and painted, and one save of 10,000 hosts in 500 groups as JSON and as a
// portable INI file with every value encrypted. Runs offscreen in a private home; prints the median of each.
#include "Dialogs/DialogWindow.h"
#include "HostDialogs/HostListDialog.h"
#include "SettingsFiles/PortableSettings.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace qarvo;

namespace {

// Runs the work once, in place, and returns fractional milliseconds. The steady clock cannot jump
// when the system time is changed.
double milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's order survives. Seven runs give index 3, the true middle;
// the fourteen moves give index 7, the upper of the two middle values. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

HostSetting sampleHost(int number) {
    HostSetting host;
    host.hostName = "Host " + std::to_string(number);
    host.hostAdrs = "ftp" + std::to_string(number) + ".example.net";
    host.userName = "user" + std::to_string(number);
    host.remoteInitDir = "/home/user" + std::to_string(number);
    host.bookMark = {"W /local <> /remote", "H /pub"};
    return host;
}

// Deals the hosts out in strides, so each number lands in exactly one group. With 10,000 hosts and
// 500 groups, group 3 gets hosts 3, 503, 1003 and so on up to 9503, which is 20 hosts.
std::vector<HostNode> grouped(int hosts, int groups) {
    std::vector<HostNode> nodes;
    for (int g = 0; g < groups; ++g) {
        std::vector<HostNode> members;
        for (int h = g; h < hosts; h += groups)
            members.push_back(HostNode::host(sampleHost(h)));
        nodes.push_back(HostNode::group("Group " + std::to_string(g), std::move(members)));
    }
    return nodes;
}

void report(const char* what, const std::vector<double>& runs) {
    std::printf("%-58s median %8.1f ms (%zu runs)\n", what, median(runs), runs.size());
}

} // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/qarvo-hosttree-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::filesystem::path home(folder);
    // The environment has to be set before the application and the shared stores are created
    // below, so that they start out with the private home.
    setenv("HOME", folder, 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // The last argument 0 keeps a platform the caller has already chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int runs = 7;

    HostStore& store = HostStore::shared();
    OptionStore& options = OptionStore::shared();
    store.nodes.clear();
    for (int h = 0; h < 1000; ++h)
        store.nodes.push_back(HostNode::host(sampleHost(h)));
    store.save();

    std::vector<double> open, move;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<HostListDialog> dialog;
        // Pending events are handled inside the timed span, so the painting that show() queues is
        // counted too. The dialog outlives the lambda and is destroyed at the end of the round,
        // outside the timing.
        open.push_back(milliseconds([&] {
            dialog = std::make_unique<HostListDialog>(true);
            dialog->controller().window()->show();
            QApplication::processEvents();
        }));
        // An entry in the middle has neighbours on both sides, so both moves have somewhere to go.
        // Down followed by up also leaves the order ready for the next round.
        dialog->select(dialog->roots()[500].get());
        for (const char* command : {"HOST_DOWN", "HOST_UP"})
            move.push_back(milliseconds([&] {
                dialog->handleButton(command);
                QApplication::processEvents();
            }));
        dialog->controller().window()->hide();
    }
    report("open the host list, 1,000 hosts", open);
    report("move one host down or up (saves the tree), 1,000 hosts", move);

    store.nodes = grouped(10000, 500);
    std::vector<double> json, ini;
    for (int run = 0; run < runs; ++run)
        json.push_back(milliseconds([&] { store.save(); }));
    report("save 10,000 hosts in 500 groups as JSON", json);
    std::vector<double> encode;
    // Encodes the same tree without storing the text, so the difference from the figure above is
    // what the rest of save() costs.
    for (int run = 0; run < runs; ++run)
        encode.push_back(milliseconds([&] { HostStore::encode(store.nodes, store.defaultSetting); }));
    report("  of which the JSON text alone", encode);

    // Set before portable mode starts, so the timed saves below already run with encryption on.
    options.options.encryptAllSettings = true;
    PortableSettings::enable(home / "qarvo.ini", store, options);
    for (int run = 0; run < runs; ++run)
        ini.push_back(milliseconds([&] { store.save(); }));
    report("save 10,000 hosts in 500 groups as INI, encrypt all", ini);
    // Portable mode uses a file inside the private home, so it is left before that folder is
    // deleted.
    PortableSettings::leavePortableMode();
    std::filesystem::remove_all(home);
    return 0;
}
