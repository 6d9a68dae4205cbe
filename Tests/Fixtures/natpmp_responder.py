#!/usr/bin/env python3
"""A scripted NAT-PMP gateway on a loopback address: answers external-address and TCP mapping
requests, recording each request in hex. Test peer only."""
import argparse, socket, struct

ap = argparse.ArgumentParser()
ap.add_argument("--address", required=True)
ap.add_argument("--log", required=True)
ap.add_argument("--ready", required=True)
ap.add_argument("--answer-from-request", type=int, default=1, help="ignore requests before this one")
ap.add_argument("--map-result", type=int, default=0)
ap.add_argument("--mapped-port", type=int, default=0, help="0: the requested port")
ap.add_argument("--external", default="198.51.100.9")
args = ap.parse_args()

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((args.address, 5351))
open(args.ready, "w").close()
count = 0
while True:
    data, peer = s.recvfrom(64)
    count += 1
    with open(args.log, "a") as f:
        f.write(data.hex() + "\n")
    if count < args.answer_from_request:
        continue
    if data[:2] == b"\x00\x00":
        s.sendto(struct.pack("!BBHI4s", 0, 128, 0, 1, socket.inet_aton(args.external)), peer)
    elif len(data) >= 12 and data[1] == 2:
        internal, requested, lifetime = struct.unpack("!HHI", data[4:12])
        mapped = args.mapped_port or requested
        s.sendto(struct.pack("!BBHIHHI", 0, 130, args.map_result, 1, internal, mapped, lifetime), peer)
