#!/usr/bin/env python3
"""An FTPS server (explicit TLS) whose every RETR sends --sent bytes over a protected data connection
and ends it with the close alert ("notify") or without it ("fin"), then replies 226 as if all went
well. SIZE answers --size, or 502 without it; the 150 reply names no byte count, as pure-ftpd's
does. Records every command line. Test peer only."""
import socket, ssl

from ftp_control import argument_parser, serve_forever


def lines(connection):
    pending = b""
    while True:
        while b"\n" not in pending:
            chunk = connection.recv(4096)
            if not chunk:
                return
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        yield line.rstrip(b"\r").decode("utf-8", "replace")


def send_file(listener, context, options):
    data, _ = listener.accept()
    protected = context.wrap_socket(data, server_side=True)
    protected.sendall(b"d" * options.sent)
    if options.ending == "notify":
        protected.unwrap().close()
    else:
        protected.close()


def serve(client, options, context):
    connection, reader, listener = client, lines(client), None

    def say(text):
        connection.sendall((text + "\r\n").encode())

    say("220 ready")
    while (line := next(reader, None)) is not None:
        with open(options.log, "a") as log:
            log.write(line + "\n")
        word = line.split(" ", 1)[0].upper()
        if word == "AUTH":
            say("234 go ahead")
            connection = context.wrap_socket(client, server_side=True)
            reader = lines(connection)
        elif word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word in ("PBSZ", "PROT", "TYPE"):
            say("200 ok")
        elif word == "PWD":
            say('257 "/" is current')
        elif word == "SIZE":
            say("213 %d" % options.size if options.size is not None else "502 not here")
        elif word == "PASV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif word == "RETR" and listener:
            say("150 Accepted data connection")
            try:
                send_file(listener, context, options)
                say("226 File successfully transferred")
            except (ssl.SSLError, OSError):
                say("426 data connection failed")
            listener.close()
            listener = None
        elif word == "QUIT":
            say("221 bye")
            break
        else:
            say("500 ?")
    client.close()


def main():
    parser = argument_parser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--sent", type=int, required=True)
    parser.add_argument("--size", type=int)
    parser.add_argument("--ending", choices=["notify", "fin"], required=True)
    options = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    serve_forever(options.port, lambda client: serve(client, options, context))


main()
