/*
 * Builds a temporary folder with a JSON store and an executable Python script, and hands both
 * paths to a child program through environment(). The script reads services from the store but
 * keeps their states in a separate file beside it, so starting or stopping never rewrites the
 * store. The switches for stuck stops and refused authorisation are further files whose names
 * extend the store's path.
 */
#include "NetworkServiceStandIn.h"

#include "ChildProcess.h"

namespace qarvo::test {

namespace {
// Lists the store's services with the kind their stack shows and the state "start" and "stop"
// left for them (a stop is ignored while "<store>.stuck" exists); every other call succeeds without
// doing anything.
const char* toolScript = R"(#!/usr/bin/python3
import json, os, sys
store = os.environ["QARVO_NETWORK_STORE"]
states_file = store + ".states"

def load(path, empty):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return empty

def kind(stack):
    types = [layer.get("type", "") for layer in stack]
    for wanted in ("L2TP", "IPSec", "PPTP"):
        if wanted in types:
            return wanted
    return "PPPoE" if "Ethernet" in types else "Modem"

args = sys.argv[1:]
if args[:1] == ["--nc"]:
    args = args[1:]
states = load(states_file, {})
if args[:1] == ["list"]:
    for service in load(store, {}).get("services", []):
        state = states.get(service.get("id", ""), "Disconnected")
        print('* (%s)   %s %s "%s"' % (state, service.get("id", ""), kind(service.get("stack", [])),
                                      service.get("name", "")))
elif args[:1] == ["stop"] and os.path.exists(store + ".stuck"):
    pass
elif args[:1] in (["start"], ["stop"]) and len(args) > 1:
    states[args[1]] = "Connected" if args[0] == "start" else "Disconnected"
    with open(states_file + ".new", "w") as f:
        json.dump(states, f)
    os.replace(states_file + ".new", states_file)
)";
} // namespace

NetworkServiceStandIn::NetworkServiceStandIn() {
    // The pieces join to one eth0 interface and no "services" key, so the listing is empty until a
    // program writes services into the store.
    writeFile(dir_ / "network.json", std::string(R"({"interfaces": [{"type": "Ethernet", "bsdName": ")") +
                                         interface + R"(", "displayName": "Ethernet"}]})");
    writeFile(dir_ / "scutil", toolScript);
    // The script is run directly through its shebang line, so it needs the execute bit.
    std::filesystem::permissions(dir_ / "scutil", std::filesystem::perms::owner_all);
}

std::map<std::string, std::string> NetworkServiceStandIn::environment() const {
    return {{"QARVO_NETWORK_STORE", (dir_ / "network.json").string()},
            {"QARVO_SCUTIL", (dir_ / "scutil").string()}};
}

// Only the file's existence counts, and nothing here removes it, so stops stay ignored for the
// object's lifetime.
void NetworkServiceStandIn::ignoreStops() {
    writeFile(dir_ / "network.json.stuck", "");
}

void NetworkServiceStandIn::refuseAuthorization() {
    writeFile(dir_ / "network.json.authorization", R"({"deny": 1})");
}

// Runs the script as a client would and reads its output back from the log file, waiting up to 10
// s. A started L2TP service shows as "(Connected)", its id, "L2TP" and its quoted name.
std::string NetworkServiceStandIn::listing() const {
    ChildProcess tool({(dir_ / "scutil").string(), "--nc", "list"},
                      {.environment = environment(), .logFile = dir_ / "listing.txt"});
    tool.waitForExit(std::chrono::seconds(10));
    return readFile(dir_ / "listing.txt");
}

} // namespace qarvo::test
