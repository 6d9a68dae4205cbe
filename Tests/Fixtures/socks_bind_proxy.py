#!/usr/bin/env python3
"""A SOCKS5 proxy on loopback (no authentication) that relays CONNECT and answers BIND with the
unspecified address 0.0.0.0 and the port it listens on, as proxies behind several interfaces do.
Each request is logged as one line. Test peer only."""
import argparse, select, socket, struct, threading

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--log", required=True)
args = ap.parse_args()
log_lock = threading.Lock()


def record(line):
    with log_lock, open(args.log, "a") as f:
        f.write(line + "\n")


def exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def reply(sock, address, port):
    sock.sendall(b"\x05\x00\x00\x01" + socket.inet_aton(address) + struct.pack(">H", port))


def relay(a, b):
    try:
        while True:
            ready, _, _ = select.select([a, b], [], [])
            for source in ready:
                data = source.recv(65536)
                if not data:
                    return
                (b if source is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def target(client):
    kind = exactly(client, 2)[1]  # reserved byte, address type
    if kind == 1:
        host = socket.inet_ntoa(exactly(client, 4))
    elif kind == 3:
        host = exactly(client, exactly(client, 1)[0]).decode()
    else:
        raise ConnectionError("address type %d" % kind)
    return kind, host, struct.unpack(">H", exactly(client, 2))[0]


def serve(client):
    try:
        methods = exactly(client, 2)[1]
        exactly(client, methods)
        client.sendall(b"\x05\x00")
        head = exactly(client, 2)
        command = head[1]
        _, host, port = target(client)
        if command == 1:
            record("CONNECT %s:%d" % (host, port))
            upstream = socket.create_connection((host, port), timeout=10)
            upstream.settimeout(None)
            reply(client, "127.0.0.1", upstream.getsockname()[1])
            relay(client, upstream)
        elif command == 2:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            listener.settimeout(20)
            bound = listener.getsockname()[1]
            record("BIND 0.0.0.0:%d" % bound)
            reply(client, "0.0.0.0", bound)
            peer, address = listener.accept()
            listener.close()
            peer.settimeout(None)
            record("BIND accepted from %s" % address[0])
            reply(client, address[0], address[1])
            relay(client, peer)
        else:
            client.close()
    except (OSError, ConnectionError):
        client.close()


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", args.port))
server.listen(16)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
