#!/usr/bin/env python3
"""A scripted FTP server on loopback that answers USER with a one-time-password challenge and
checks PASS against its own computation of the answer. Records every command line.
Test peer only."""
import argparse, socket, threading
from otp_reference import six_words

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--log", required=True)
ap.add_argument("--keyword", default="otp-md5", help="otp-md5, otp-sha1, otp-md4 or s/key")
ap.add_argument("--algorithm", default="md5", help="the hash the answer is checked with")
ap.add_argument("--sequence", type=int, default=499)
ap.add_argument("--seed", default="ke1234")
ap.add_argument("--passphrase", required=True)
args = ap.parse_args()

expected = six_words(args.algorithm, args.sequence, args.seed, args.passphrase)


def record(line):
    with open(args.log, "a") as f:
        f.write(line + "\n")


def serve(client):
    reader = client.makefile("rb")
    def say(text):
        client.sendall((text + "\r\n").encode())
    say("220 one-time password test server")
    logged_in = False
    try:
        for raw in reader:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            record(line)
            word = line.split(" ", 1)[0].upper()
            argument = line[len(word) + 1:]
            if word == "USER":
                say("331 Response to %s %d %s required for %s." % (args.keyword, args.sequence, args.seed, argument))
            elif word == "PASS":
                logged_in = argument == expected
                say("230 logged in" if logged_in else "530 one-time password refused")
            elif not logged_in:
                say("530 login first")
            elif word == "PWD":
                say('257 "/" is the current folder')
            elif word == "QUIT":
                say("221 bye")
                break
            else:
                say("502 not here")
    except OSError:
        pass
    client.close()


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", args.port))
server.listen(8)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
