#!/usr/bin/env python3
"""A scripted FTP server on loopback that serves one file and dies half-way through its first
download: the data and control connections close with half the bytes sent. Later downloads get
the whole file. REST is taken: the next RETR starts at its offset. With --short N it knows no SIZE,
and its first RETR ends at byte N of the file and reports success, as a broken server does; later
ones send the rest. With --ignore-rest-once its first RETR sends the whole file from the start,
REST or not. Records every command line. Test peer only."""
import socket

from ftp_control import answer_commands, argument_parser, serve_forever

ap = argument_parser()
ap.add_argument("--file", required=True, help="the bytes every RETR serves")
ap.add_argument("--short", type=int, help="the first RETR ends at this byte, with 226; no SIZE")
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
        elif word == "REST":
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
            start, end = offset, len(served)
            offset = 0
            first = downloads == 1
            dies = first and args.short is None and not args.ignore_rest_once
            if first and args.ignore_rest_once:
                start = 0
            if first and args.short is not None:
                end = args.short
            if dies:
                end = len(served) // 2
            try:
                data.sendall(served[start:end])
            except OSError:
                pass  # the client stopped reading what it did not ask for
            data.close()
            if dies:
                return False  # the server dies: the control connection goes too
            say("226 done")
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 dropping test server", answer)


serve_forever(args.port, serve)
