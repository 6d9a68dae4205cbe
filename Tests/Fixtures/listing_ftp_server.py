#!/usr/bin/env python3
"""A scripted FTP server on loopback that serves folder listings no real server writes: the tree
file maps each absolute folder to its LIST lines (any characters, NUL included), or to the path of
another folder of the tree, which CWD then enters instead (a link the server resolves). CWD (with
"." and ".." resolved) and CDUP enter a folder of the tree, PWD names it (or answers --pwd whatever
the folder, as a server whose reply cannot be read), LIST sends its lines, RETR and SIZE serve
"file " + the file's absolute path as its content (SIZE telling --short bytes more, as for a file
that ends early). A login starts in --home. Records every command line. Test peer only."""
import json
import posixpath

from ftp_control import answer_commands, answer_login, argument_parser, open_passive, serve_forever

ap = argument_parser()
ap.add_argument("--tree", required=True, help="JSON: folder path -> list of LIST lines, or a folder path")
ap.add_argument("--pwd", help="the reply to every PWD")
ap.add_argument("--short", type=int, default=0, help="SIZE tells this many bytes more than RETR sends")
ap.add_argument("--home", default="/", help="the folder a login starts in")
args = ap.parse_args()

with open(args.tree, encoding="utf-8") as source:
    tree = json.load(source)


def serve(client):
    listener = None
    cwd = args.home

    def answer(say, word, argument):
        nonlocal listener, cwd
        if answer_login(say, word):
            return
        if word == "PWD":
            say(args.pwd or '257 "%s" is the current folder' % cwd)
        elif word in ("RETR", "SIZE"):
            path = argument if argument.startswith("/") else cwd.rstrip("/") + "/" + argument
            contents = ("file " + path).encode("utf-8")
            if word == "SIZE":
                say("213 %d" % (len(contents) + args.short))
            elif listener:
                data, _ = listener.accept()
                listener.close()
                listener = None
                say("150 here it comes")
                data.sendall(contents)
                data.close()
                say("226 done")
        elif word in ("CWD", "CDUP"):
            target = ".." if word == "CDUP" else argument
            target = posixpath.normpath(target if target.startswith("/") else cwd.rstrip("/") + "/" + target)
            if target in tree:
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
            say("226 done")
        else:
            say("502 not here")

    answer_commands(client, args.log, "220 listing test server", answer)


serve_forever(args.port, serve)
