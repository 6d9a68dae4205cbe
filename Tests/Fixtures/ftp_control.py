"""The control side the scripted FTP peers share: their command-line options, command lines read
from a client and recorded in the test's log, CR LF replies, and a 127.0.0.1 listener serving each
client on a thread of its own. Test peer only."""
import argparse, socket, threading


def argument_parser():
    """Options with the two every peer is started with: its port and the log of command lines."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    return parser


class ControlConnection:
    def __init__(self, client, log_path):
        self.socket = client
        self._reader = client.makefile("rb")
        self._log_path = log_path

    def read_raw(self):
        """The next line as the client sent it, after recording it; b"" at the end of the stream."""
        raw = self._reader.readline()
        if raw:
            with open(self._log_path, "a") as log:
                log.write(_text(raw) + "\n")
        return raw

    def read_line(self):
        """The next command line without its line end; None at the end of the stream."""
        raw = self.read_raw()
        return _text(raw) if raw else None

    def say(self, text):
        self.socket.sendall((text + "\r\n").encode())


def _text(raw):
    return raw.decode("utf-8", "replace").rstrip("\r\n")


def answer_commands(client, log_path, greeting, answer):
    """Greets the client, then hands each command's upper-case word and its argument to
    answer(say, word, argument) until QUIT, the end of the stream, or answer returning False."""
    control = ControlConnection(client, log_path)
    control.say(greeting)
    try:
        while (line := control.read_line()) is not None:
            word = line.split(" ", 1)[0].upper()
            if word == "QUIT":
                control.say("221 bye")
                break
            if answer(control.say, word, line[len(word) + 1:]) is False:
                break
    except OSError:
        pass
    client.close()


def answer_login(say, word):
    """Takes any user and password and the transfer settings; False for every other command."""
    replies = {"USER": "331 password please", "PASS": "230 logged in", "TYPE": "200 ok", "MODE": "200 ok",
               "STRU": "200 ok"}
    if word not in replies:
        return False
    say(replies[word])
    return True


def open_passive(say):
    """A 127.0.0.1 listener for one data connection, announced with its 227 reply."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
    return listener


def serve_forever(port, serve):
    """Calls serve(client socket) on a new thread for every connection, until the peer is stopped."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


def _lines(connection):
    pending = b""
    while True:
        while b"\n" not in pending:
            chunk = connection.recv(4096)
            if not chunk:
                return
            pending += chunk
        line, pending = pending.split(b"\n", 1)
        yield line.rstrip(b"\r").decode("utf-8", "replace")


def answer_tls(client, log_path, context, answer, implicit=False, replies=None):
    """Serves an FTPS login (explicit TLS through AUTH, or implicit TLS from the first byte; any user
    and password, PBSZ, PROT, TYPE, PWD "/"), PASV on a 127.0.0.1 listener and QUIT, recording every
    command line. replies overrides the fixed answers (say {"PROT": "536 no"}). Each other command
    goes to answer(say, word, argument, listener) with the passive listener (or None); it returns
    True when it used the listener up, and None for a command it does not know."""
    if implicit:
        client = context.wrap_socket(client, server_side=True)
    connection, reader, listener = client, _lines(client), None

    def say(text):
        connection.sendall((text + "\r\n").encode())

    fixed = {"USER": "331 password please", "PASS": "230 logged in", "PBSZ": "200 ok", "PROT": "200 ok",
             "TYPE": "200 ok", "PWD": '257 "/" is current'}
    fixed.update(replies or {})
    say("220 ready")
    while (line := next(reader, None)) is not None:
        with open(log_path, "a") as log:
            log.write(line + "\n")
        word = line.split(" ", 1)[0].upper()
        if word == "AUTH":
            say("234 go ahead")
            connection = context.wrap_socket(client, server_side=True)
            reader = _lines(connection)
        elif word in fixed:
            say(fixed[word])
        elif word == "PASV":
            listener = open_passive(say)
        elif word == "QUIT":
            say("221 bye")
            break
        else:
            used = answer(say, word, line[len(word) + 1:], listener)
            if used:
                listener.close()
                listener = None
            elif used is None:
                say("500 ?")
    client.close()
