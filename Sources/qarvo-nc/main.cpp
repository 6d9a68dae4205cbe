// qarvo-nc: the network-service tool the application runs to list, start and stop dial-up and VPN
// connections. It speaks the tool's interface ("--nc list", "--nc start ID", "--nc stop ID") and
// asks NetworkManager through nmcli with argument vectors, never through a shell.
#include "Network/NMConnectionList.h"
#include "Platform/Process.h"
#include "Platform/ProgramOverride.h"

#include <iostream>
#include <string>
#include <vector>

using qarvo::NMConnectionList;
using qarvo::Process;

namespace {

constexpr std::chrono::milliseconds nmcliTimeLimit{4'000};

std::string nmcliPath() {
    if (auto standIn = qarvo::ProgramOverride::program("QARVO_NMCLI")) return standIn->string();
    return "/usr/bin/nmcli";
}

Process::Result nmcli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), nmcliPath());
    // The C locale keeps nmcli's words (states, types) untranslated.
    return Process::run(arguments, {.timeLimit = nmcliTimeLimit, .environment = {{"LC_ALL", "C"}}});
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

int list() {
    const auto shown = nmcli({"-t", "-e", "yes", "-f", "UUID,TYPE,NAME,STATE", "connection", "show"});
    if (!shown.launched || shown.exitCode != 0) {
        std::cerr << "qarvo-nc: nmcli could not list the connections\n";
        return 1;
    }
    for (const auto& connection : NMConnectionList::parse(shown.output)) {
        if (!NMConnectionList::isListed(connection.type)) continue;
        // A phone's network access (PAN) is no dial-up.
        if (NMConnectionList::isBluetooth(connection.type) &&
            firstLine(
                nmcli({"-g", "bluetooth.type", "connection", "show", "uuid", connection.uuid}).output) !=
                NMConnectionList::bluetoothDialUp)
            continue;
        std::string serviceType;
        if (NMConnectionList::isVPN(connection.type))
            serviceType = firstLine(
                nmcli({"-g", "vpn.service-type", "connection", "show", "uuid", connection.uuid}).output);
        std::cout << NMConnectionList::serviceLine(connection, serviceType) << '\n';
    }
    return 0;
}

// "--wait 0" returns as soon as NetworkManager has the request, as starting and stopping must.
int change(const std::string& direction, const std::string& id) {
    if (!NMConnectionList::isUUID(id)) {
        std::cerr << "qarvo-nc: not a connection identifier\n";
        return 2;
    }
    return nmcli({"--wait", "0", "connection", direction, "uuid", id}).exitCode == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--nc" && args[1] == "list") return list();
    if (args.size() == 3 && args[0] == "--nc" && args[1] == "start") return change("up", args[2]);
    if (args.size() == 3 && args[0] == "--nc" && args[1] == "stop") return change("down", args[2]);
    std::cerr << "usage: qarvo-nc --nc list | --nc start ID | --nc stop ID\n";
    return 2;
}
