"""A TLS server that sends --bytes bytes to each client and ends the connection one way: "notify"
(a close alert, then the close), "fin" (a close without the alert) or "reset" (a TCP reset).
Test peer only."""
import socket, ssl, struct

from ftp_control import argument_parser, serve_forever


def serve(client, context, ending, count):
    connection = context.wrap_socket(client, server_side=True)
    connection.sendall(b"x" * count)
    if ending == "notify":
        connection.unwrap().close()
        return
    if ending == "reset":
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def main():
    parser = argument_parser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ending", choices=["notify", "fin", "reset"], required=True)
    parser.add_argument("--bytes", type=int, default=1000)
    options = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    serve_forever(options.port, lambda client: serve(client, context, options.ending, options.bytes))


main()
