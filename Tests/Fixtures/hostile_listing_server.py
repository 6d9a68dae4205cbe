#!/usr/bin/env python3
"""A scripted FTP server on loopback whose every folder lists the lines of one file, names meant
to climb out of the folder among them, and whose RETR serves the requested path as its content.
With --deepest, folders below that depth are refused, so a walk with no end of its own fails
instead of running for ever. Records every command line. Test peer only."""
import socket

from ftp_control import answer_commands, argument_parser, serve_forever

ap = argument_parser()
ap.add_argument("--listing", required=True, help="the lines every LIST sends")
ap.add_argument("--deepest", type=int, help="the most folder levels CWD enters")
args = ap.parse_args()


def serve(client):
    listener = None
    folder = "/"

    def data_connection():
        nonlocal listener
        data, _ = listener.accept()
        listener.close()
        listener = None
        return data

    def answer(say, word, argument):
        nonlocal listener, folder
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word == "PWD":
            say('257 "%s" is the current folder' % folder)
        elif word == "CWD":
            target = argument if argument.startswith("/") else folder.rstrip("/") + "/" + argument
            if args.deepest is not None and len([part for part in target.split("/") if part]) > args.deepest:
                say("550 too deep for this server")
            else:
                folder = target
                say("250 ok")
        elif word in ("TYPE", "MODE", "STRU"):
            say("200 ok")
        elif word == "PASV":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif word in ("LIST", "RETR") and listener:
            data = data_connection()
            say("150 here it comes")
            if word == "LIST":
                with open(args.listing, "rb") as listing:
                    data.sendall(listing.read())
            else:
                data.sendall(argument.encode())
            data.close()
            say("226 done")
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 hostile test server", answer)


serve_forever(args.port, serve)
