#!/usr/bin/env python3
"""A scripted FTP server on loopback that answers USER with a one-time-password challenge and
checks PASS against its own computation of the answer. Records every command line.
Test peer only."""
from ftp_control import answer_commands, argument_parser, serve_forever
from otp_reference import six_words

ap = argument_parser()
ap.add_argument("--keyword", default="otp-md5", help="otp-md5, otp-sha1, otp-md4 or s/key")
ap.add_argument("--algorithm", default="md5", help="the hash the answer is checked with")
ap.add_argument("--sequence", type=int, default=499)
ap.add_argument("--seed", default="ke1234")
ap.add_argument("--passphrase", required=True)
args = ap.parse_args()

expected = six_words(args.algorithm, args.sequence, args.seed, args.passphrase)


def serve(client):
    logged_in = False

    def answer(say, word, argument):
        nonlocal logged_in
        if word == "USER":
            say("331 Response to %s %d %s required for %s." % (args.keyword, args.sequence, args.seed, argument))
        elif word == "PASS":
            logged_in = argument == expected
            say("230 logged in" if logged_in else "530 one-time password refused")
        elif not logged_in:
            say("530 login first")
        elif word == "PWD":
            say('257 "/" is the current folder')
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 one-time password test server", answer)


serve_forever(args.port, serve)
