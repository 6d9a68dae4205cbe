"""An FTPS server (explicit TLS, or implicit with --implicit) whose passive data connections present
--data-cert. With --refuse-prot it answers PROT with 536 and its data connections stay in clear.
Enough of a server for a login and a listing. Test peer only."""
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


def serve(client, options, control_context, data_context):
    if options.implicit:
        client = control_context.wrap_socket(client, server_side=True)
    connection, reader, listener, protected = client, lines(client), None, False

    def say(text):
        connection.sendall((text + "\r\n").encode())

    say("220 ready")
    while (line := next(reader, None)) is not None:
        with open(options.log, "a") as log:
            log.write(line + "\n")
        word = line.split(" ", 1)[0].upper()
        if word == "AUTH":
            say("234 go ahead")
            connection = control_context.wrap_socket(client, server_side=True)
            reader = lines(connection)
        elif word == "USER":
            say("331 password please")
        elif word == "PASS":
            say("230 logged in")
        elif word == "PROT" and options.refuse_prot:
            say("536 data protection not offered")
        elif word == "PROT":
            protected = True
            say("200 ok")
        elif word in ("PBSZ", "TYPE"):
            say("200 ok")
        elif word == "PWD":
            say('257 "/" is current')
        elif word == "PASV":
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif word in ("LIST", "NLST", "MLSD") and listener:
            say("150 here it comes")
            data, _ = listener.accept()
            try:
                if protected:
                    data = data_context.wrap_socket(data, server_side=True)
                data.sendall(b"-rw-r--r--   1 owner group        5 Jan  1  2024 a.txt\r\n")
                data.close()
                say("226 done")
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
    parser.add_argument("--data-cert", required=True)
    parser.add_argument("--data-key", required=True)
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--refuse-prot", action="store_true")
    options = parser.parse_args()
    control_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    control_context.load_cert_chain(options.cert, options.key)
    data_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    data_context.load_cert_chain(options.data_cert, options.data_key)
    serve_forever(options.port, lambda client: serve(client, options, control_context, data_context))


main()
