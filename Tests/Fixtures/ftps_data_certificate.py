"""An FTPS server (explicit TLS, or implicit with --implicit) whose passive data connections present
--data-cert, which need not be the certificate of its control connection (--cert). With
--refuse-prot it answers PROT with 536 and its data connections stay in clear. Enough of a server
for a login and a listing. Test peer only."""
import ssl

from ftp_control import answer_tls, argument_parser, serve_forever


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
    replies = {"PROT": "536 data protection not offered"} if options.refuse_prot else {}

    def answer(say, word, argument, listener):
        if word not in ("LIST", "NLST", "MLSD") or not listener:
            return None
        say("150 here it comes")
        data, _ = listener.accept()
        try:
            if not options.refuse_prot:
                data = data_context.wrap_socket(data, server_side=True)
            data.sendall(b"-rw-r--r--   1 owner group        5 Jan  1  2024 a.txt\r\n")
            data.close()
            say("226 done")
        except (ssl.SSLError, OSError):
            say("426 data connection failed")
        return True

    serve_forever(options.port,
                  lambda client: answer_tls(client, options.log, control_context, answer, options.implicit,
                                            replies))


main()
