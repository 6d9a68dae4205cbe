#!/usr/bin/env python3
"""An FTPS server (explicit TLS) whose every RETR sends --sent bytes over a protected data connection
and ends it with the close alert ("notify") or without it ("fin"), then replies 226 as if all went
well. SIZE answers --size, or 502 without it; the 150 reply names no byte count, as pure-ftpd's
does. Records every command line. Test peer only."""
import ssl

from ftp_control import answer_tls, argument_parser, serve_forever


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

    def answer(say, word, argument, listener):
        if word == "SIZE":
            say("213 %d" % options.size if options.size is not None else "502 not here")
            return False
        if word != "RETR" or not listener:
            return None
        say("150 Accepted data connection")
        data, _ = listener.accept()
        try:
            protected = context.wrap_socket(data, server_side=True)
            protected.sendall(b"d" * options.sent)
            if options.ending == "notify":
                protected.unwrap().close()
            else:
                protected.close()
            say("226 File successfully transferred")
        except (ssl.SSLError, OSError):
            say("426 data connection failed")
        return True

    serve_forever(options.port, lambda client: answer_tls(client, options.log, context, answer))


main()
