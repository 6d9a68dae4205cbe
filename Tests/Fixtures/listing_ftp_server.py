#!/usr/bin/env python3
"""A scripted FTP server on loopback that serves folder listings no real server writes: the tree
file maps each absolute folder to its LIST lines (any characters, NUL included), or to the path of
another folder of the tree, which CWD then enters instead (a link the server resolves). CWD (with
"." and ".." resolved) and CDUP enter a folder of the tree, PWD names it (or answers --pwd whatever
the folder, as a server whose reply cannot be read), LIST sends its lines, RETR and SIZE serve
"file " + the file's absolute path as its content (SIZE telling --short bytes more, as for a file
that ends early), or what a STOR stored there. MKD, RMD, DELE and RNFR with RNTO answer success. A
login starts in --home. With --acts, every file or folder acted on (RETR, STOR, LIST, MKD, RMD,
DELE, RNFR and RNTO) is recorded by its absolute path; with --drop-after WORD:N the control
connection closes after the reply to the Nth command of that word (counted over all logins), and
SITE IDLE closes it at any time (421); with --drop-all such a drop closes every control connection
(as an idle time-out reaching them all); the --vanish folders, and everything in them, are gone once
one closed (550), and with --named-after-drop PWD names its folder from then on whatever --pwd says.
Records every command line. Test peer only."""
import json
import posixpath
import socket

from ftp_control import answer_commands, answer_login, argument_parser, open_passive, serve_forever

ap = argument_parser()
ap.add_argument("--tree", required=True, help="JSON: folder path -> list of LIST lines, or a folder path")
ap.add_argument("--pwd", help="the reply to every PWD")
ap.add_argument("--short", type=int, default=0, help="SIZE tells this many bytes more than RETR sends")
ap.add_argument("--home", default="/", help="the folder a login starts in")
ap.add_argument("--acts", help="file that records each act as its command word and absolute path")
ap.add_argument("--drop-after", default=":0", help="WORD:N: close the control connection after the Nth "
                "command of this word")
ap.add_argument("--vanish", action="append", default=[], help="a folder that is gone after a drop")
ap.add_argument("--drop-all", action="store_true", help="a drop closes every control connection")
ap.add_argument("--named-after-drop", action="store_true", help="--pwd answers only until the first drop")
args = ap.parse_args()

stored = {}
drops = 0
connections = set()
drop_word, drop_at = args.drop_after.split(":")
dropping = {"seen": 0}

with open(args.tree, encoding="utf-8") as source:
    tree = json.load(source)


def record(word, path):
    if args.acts:
        with open(args.acts, "a") as acts:
            acts.write("%s %s\n" % (word, path))


def gone(path):
    return drops > 0 and any(path == folder or path.startswith(folder + "/") for folder in args.vanish)


def exists(folder):
    return folder in tree and not gone(folder)


def serve(client):
    listener = None
    cwd = args.home
    renaming = None

    def absolute(argument):
        return posixpath.normpath(argument if argument.startswith("/") else cwd.rstrip("/") + "/" + argument)

    def drop():
        global drops
        drops += 1
        for other in list(connections) if args.drop_all else []:
            if other is not client:
                try:
                    other.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        return False

    def answer(say, word, argument):
        nonlocal listener, cwd, renaming
        if answer_login(say, word):
            return
        if (word in ("RETR", "SIZE", "STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO") and gone(absolute(argument))
                or word in ("LIST", "NLST") and gone(cwd)):
            if listener:
                listener.close()
                listener = None
            say("550 no such file or folder")
        elif word == "PWD":
            named = not args.pwd or (args.named_after_drop and drops)
            say('257 "%s" is the current folder' % cwd if named else args.pwd)
        elif word == "RNFR":
            renaming = absolute(argument)
            say("350 ready for the new name")
        elif word == "RNTO" and renaming:
            record("RNFR", renaming)
            record("RNTO", absolute(argument))
            renaming = None
            say("250 renamed")
        elif word in ("RETR", "SIZE"):
            path = absolute(argument)
            contents = stored.get(path, ("file " + path).encode("utf-8"))
            if word == "SIZE":
                say("213 %d" % (len(contents) + args.short))
            elif listener:
                data, _ = listener.accept()
                listener.close()
                listener = None
                say("150 here it comes")
                data.sendall(contents)
                data.close()
                record(word, path)
                say("226 done")
        elif word == "STOR" and listener:
            data, _ = listener.accept()
            listener.close()
            listener = None
            say("150 send it")
            received = b""
            while chunk := data.recv(65536):
                received += chunk
            data.close()
            stored[absolute(argument)] = received
            record(word, absolute(argument))
            say("226 stored")
        elif word in ("MKD", "RMD", "DELE"):
            path = absolute(argument)
            if word == "MKD":
                tree.setdefault(path, [])
            record(word, path)
            say('257 "%s" made' % path if word == "MKD" else "250 done")
        elif word == "SITE" and argument.upper() == "IDLE":
            say("421 Timeout.")
            return drop()
        elif word in ("CWD", "CDUP"):
            target = absolute(".." if word == "CDUP" else argument)
            if exists(target):
                cwd = tree[target] if isinstance(tree[target], str) else target
                say("250 ok")
            else:
                say("550 no such folder")
        elif word == "PASV":
            listener = open_passive(say)
        elif word in ("LIST", "NLST") and listener:
            data, _ = listener.accept()
            listener.close()
            listener = None
            say("150 here it comes")
            data.sendall("".join(line + "\r\n" for line in tree[cwd]).encode("utf-8"))
            data.close()
            record("LIST", cwd)
            say("226 done")
        else:
            say("502 not here")

    def answer_or_drop(say, word, argument):
        if answer(say, word, argument) is False:
            return False
        if word == drop_word:
            dropping["seen"] += 1
            if dropping["seen"] == int(drop_at) and not drops:
                return drop()

    connections.add(client)
    answer_commands(client, args.log, "220 listing test server", answer_or_drop)
    connections.discard(client)


serve_forever(args.port, serve)
