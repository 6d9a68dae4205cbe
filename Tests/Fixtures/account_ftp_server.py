#!/usr/bin/env python3
"""A scripted FTP server on loopback that wants an account after the password (332) and lists one
file once ACCT arrives. Records every command line. Test peer only."""
import socket

from ftp_control import answer_commands, argument_parser, serve_forever

args = argument_parser().parse_args()


def serve(client):
    listener = None
    state = {"account": False}

    def answer(say, word, argument):
        nonlocal listener
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("332 account please")
        elif word == "ACCT":
            state["account"] = True
            say("230 logged in")
        elif not state["account"]:
            say("530 log in first")
        elif word == "PWD":
            say('257 "/" is the current folder')
        elif word in ("TYPE", "CWD", "MODE", "STRU"):
            say("200 ok")
        elif word == "PASV":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif word == "LIST" and listener:
            data, _ = listener.accept()
            listener.close()
            listener = None
            say("150 here it comes")
            data.sendall(b"-rw-r--r--   1 owner    group        1024 Jan 01  2024 ledger.txt\r\n")
            data.close()
            say("226 done")
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 account test server", answer)


serve_forever(args.port, serve)
