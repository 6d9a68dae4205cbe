#!/usr/bin/env python3
"""A scripted FTP server on loopback that serves one file and dies half-way through its first
download: the data and control connections close with half the bytes sent. Later downloads get
the whole file. With --short N it knows no SIZE and every RETR sends only the first N bytes and
reports success, as a broken server does. With --ignore-rest-once it takes REST, yet its first RETR
sends the whole file from the start; later ones start at the offset. Records every command line.
Test peer only."""
import socket

from ftp_control import answer_commands, argument_parser, serve_forever

ap = argument_parser()
ap.add_argument("--file", required=True, help="the bytes every RETR serves")
ap.add_argument("--short", type=int, help="send only this many bytes, with 226, and know no SIZE")
ap.add_argument("--ignore-rest-once", action="store_true", help="the first RETR after a REST ignores it")
args = ap.parse_args()

downloads = 0


def contents():
    with open(args.file, "rb") as source:
        return source.read()


def serve(client):
    listener = None
    offset = 0

    def answer(say, word, argument):
        global downloads
        nonlocal listener, offset
        if word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word == "PWD":
            say('257 "/" is the current folder')
        elif word in ("TYPE", "CWD", "MODE", "STRU"):
            say("200 ok")
        elif word == "REST" and args.ignore_rest_once:
            offset = int(argument)
            say("350 restarting at %d" % offset)
        elif word == "SIZE" and args.short is None:
            say("213 %d" % len(contents()))
        elif word == "PASV":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif word == "RETR" and listener:
            data, _ = listener.accept()
            listener.close()
            listener = None
            say("150 here it comes")
            downloads += 1
            served = contents()
            if args.short is not None:
                data.sendall(served[: args.short])
                data.close()
                say("226 done")
            elif args.ignore_rest_once:
                try:
                    data.sendall(served if downloads == 1 else served[offset:])
                except OSError:
                    pass  # the client stopped reading what it did not ask for
                data.close()
                offset = 0
                say("226 done")
            elif downloads == 1:
                data.sendall(served[: len(served) // 2])
                data.close()
                return False  # the server dies: the control connection goes too
            data.sendall(served)
            data.close()
            say("226 done")
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 dropping test server", answer)


serve_forever(args.port, serve)
