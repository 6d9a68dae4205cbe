#!/usr/bin/env python3
"""A scripted FTP gateway on loopback. It takes the gateway login of one of the firewall kinds,
records every command line it receives, then relays the session to the real FTP server.
Test peer only: it listens on 127.0.0.1 and connects only to the upstream given."""
import socket, threading
from ftp_control import ControlConnection, argument_parser, serve_forever
from otp_reference import six_words

ap = argument_parser()
ap.add_argument("--upstream-port", type=int, required=True)
ap.add_argument("--fw-user", default="fwuser")
ap.add_argument("--fw-pass", default="fwpass")
ap.add_argument("--no-password", action="store_true", help="accept the gateway USER with 230")
ap.add_argument("--refuse-connect", action="store_true", help="answer SITE and OPEN with 530")
ap.add_argument("--otp", default="", help="challenge the gateway USER with otp-md5 SEQUENCE SEED")
args = ap.parse_args()

def relay(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

def serve(client):
    control = ControlConnection(client, args.log)
    say = control.say
    def line():
        text = control.read_line()
        if text is None:
            raise EOFError
        return text

    say("220 gateway ready")
    upstream = None
    try:
        while upstream is None:
            cmd = line()
            word, _, rest = cmd.partition(" ")
            word = word.upper()
            if word == "USER" and rest == args.fw_user:
                if args.no_password:
                    say("230 gateway user logged in")
                elif args.otp:
                    say("331 gateway wants otp-md5 %s" % args.otp)
                else:
                    say("331 gateway password please")
            elif word == "PASS":
                wanted = args.fw_pass
                if args.otp:
                    sequence, seed = args.otp.split()
                    wanted = six_words("md5", int(sequence), seed, args.fw_pass)
                say("230 gateway login ok" if rest == wanted else "530 gateway login refused")
            elif word in ("SITE", "OPEN") and args.refuse_connect:
                say("530 no route to " + rest)
            elif word in ("SITE", "OPEN"):
                upstream = socket.create_connection(("127.0.0.1", args.upstream_port))
                upstream.recv(4096)  # the server's greeting
                say("220 connected to " + rest)
            elif word == "USER":
                # user@host (or user%host), sidewinder's fwuser:fwpass@host, or a plain user.
                cut = max(rest.rfind("@"), rest.rfind("%"))
                who = rest[:cut] if cut >= 0 else rest
                if ":" in who and who.split(":", 1)[0] == args.fw_user:
                    if who.split(":", 1)[1] != args.fw_pass:
                        say("530 gateway login refused")
                        continue
                    say("220 gateway passed")
                    upstream = socket.create_connection(("127.0.0.1", args.upstream_port))
                    upstream.recv(4096)
                    continue
                upstream = socket.create_connection(("127.0.0.1", args.upstream_port))
                upstream.recv(4096)
                upstream.sendall(("USER " + who + "\r\n").encode())
            else:
                say("500 gateway wants a login first")
    except (EOFError, OSError):
        client.close()
        return
    # From here on the session is the server's; keep recording what the client sends.
    def upward():
        try:
            while True:
                raw = control.read_raw()
                if not raw:
                    break
                upstream.sendall(raw)
        except OSError:
            pass
        finally:
            try:
                upstream.shutdown(socket.SHUT_WR)
            except OSError:
                pass
    threading.Thread(target=upward, daemon=True).start()
    relay(upstream, client)

serve_forever(args.port, serve)
