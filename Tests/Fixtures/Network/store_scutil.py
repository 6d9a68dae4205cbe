#!/usr/bin/python3
# A network-service tool for the dialog tests: lists the services of the test store that
# QARVO_NETWORK_STORE names (states in "<store>.states", "Disconnected" by default), and "start" and
# "stop" connect and disconnect at once. Every call's arguments are appended to "<store>.calls".
import json
import os
import sys

store = os.environ["QARVO_NETWORK_STORE"]
args = sys.argv[1:]
with open(store + ".calls", "a") as calls:
    calls.write("\t".join(args) + "\n")


def read(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def kind(stack):
    types = [layer.get("type", "") for layer in stack]
    if types[:1] == ["PPP"] and len(types) > 1:
        return "PPPoE" if types[1] in ("Ethernet", "IEEE80211") else "PPP --> " + types[1]
    return types[0] if types else ""


states = read(store + ".states")
if args[:2] == ["--nc", "list"]:
    for service in read(store).get("services", []):
        state = states.get(service["id"], "Disconnected")
        print(f'* ({state}) {service["id"]} {kind(service.get("stack", []))} "{service["name"]}"')
elif len(args) == 3 and args[:2] in (["--nc", "start"], ["--nc", "stop"]):
    states[args[2]] = "Connected" if args[1] == "start" else "Disconnected"
    with open(store + ".states", "w") as f:
        json.dump(states, f)
