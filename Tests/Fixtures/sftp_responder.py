#!/usr/bin/env python3
"""A scripted SFTP version 3 server on stdin/stdout for the replies a real server never sends.

It serves one in-memory file (OPEN, READ, WRITE, CLOSE, STAT) in the folder /remote (REALPATH)
and behaves badly in the way the scenario named by argv[1] asks; with "hostile-names" the folder
lists names that no file system holds. argv[2], when given, is the file's size (bytes i % 251).
Every request it receives is logged to stderr as "type id".
"""
import os
import select
import struct
import sys

scenario = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 0
content = bytearray(i % 251 for i in range(size))
# Unbuffered, so that select sees every request that has not been read yet.
inp = open(0, "rb", buffering=0)
out = sys.stdout.buffer


def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data


def send_raw(frame):
    out.write(frame)
    out.flush()


def send(body):
    send_raw(struct.pack(">I", len(body)) + body)


def sstr(b):
    return struct.pack(">I", len(b)) + b


def status(rid, code, msg=b""):
    send(struct.pack(">BII", 101, rid, code) + sstr(msg) + sstr(b"en"))


def data(rid, b):
    send(struct.pack(">BI", 103, rid) + sstr(b))


def take_string(body, at):
    n = struct.unpack(">I", body[at:at + 4])[0]
    return body[at + 4:at + 4 + n], at + 4 + n


def main():
    length = struct.unpack(">I", read_exact(4))[0]
    read_exact(length)  # INIT
    if scenario == "not-version":
        status(0, 4)
        return
    # Version 6 and an extension: the client must not care.
    extensions = sstr(b"ext@example.com") + sstr(b"1")
    if scenario.startswith("limits"):
        extensions += sstr(b"limits@openssh.com") + sstr(b"1")
    send(struct.pack(">BI", 2, 6) + extensions)
    held = []
    stats = []
    writes = 0
    read_count = 0
    while True:
        length = struct.unpack(">I", read_exact(4))[0]
        body = read_exact(length)
        ptype, rid = struct.unpack(">BI", body[:5])
        sys.stderr.write("%d %d\n" % (ptype, rid))
        sys.stderr.flush()
        if scenario == "reorder" and ptype == 17:
            held.append(rid)
            if len(held) == 3:
                a, b, c = held
                status(c, 100 + c)
                status(a, 100 + a)
                status(b, 100 + b)
                held = []
            continue
        if scenario == "stat-batch" and ptype in (7, 17):
            # STATs are answered only in batches of 16 (or at a path ending in "!"), newest
            # first; a client that waits for each answer before the next request gets none.
            path, _ = take_string(body, 5)
            stats.append((rid, path))
            if len(stats) == 16 or path.endswith(b"!"):
                for sid, spath in reversed(stats):
                    if b"gone" in spath:
                        status(sid, 2, b"No such file")
                    else:
                        perms = 0o40755 if b"dir" in spath else 0o100644
                        send(struct.pack(">BIIQI", 105, sid, 5, len(spath), perms))
                stats = []
            elif not select.select([0], [], [], 2.0)[0]:
                sys.exit(0)
            continue
        if scenario == "duplicate" and ptype == 17:
            status(rid, 0)
            status(rid, 0)  # nobody waits for this one
            continue
        if scenario == "unknown-id" and ptype == 17:
            status(rid + 1000, 0)
            continue
        if scenario == "endless-listing" and ptype == 11:
            send(struct.pack(">BI", 102, rid) + sstr(b"D"))
            continue
        if scenario == "endless-listing" and ptype == 12:
            # Ten thousand entries named "x" without attributes, again and again.
            if "names" not in globals():
                globals()["names"] = (sstr(b"x") + sstr(b"") + struct.pack(">I", 0)) * 10000
            send(struct.pack(">BII", 104, rid, 10000) + globals()["names"])
            continue
        if scenario == "paired" and ptype in (11, 12, 16, 17):
            # A folder "/d" of nine names, three to a READDIR reply. REALPATH and STAT are answered
            # only once both have come, READDIRs only in pairs; a client that waits for each
            # answer before the next request gets none.
            if ptype == 11:
                send(struct.pack(">BI", 102, rid) + sstr(b"D"))
                continue
            held.append((ptype, rid, body))
            if len(held) < 2:
                if not select.select([0], [], [], 2.0)[0]:
                    sys.exit(0)
                continue
            for htype, hid, hbody in held:
                if htype == 16:
                    path, _ = take_string(hbody, 5)
                    send(struct.pack(">BII", 104, hid, 1) + sstr(path) + sstr(b"") + struct.pack(">I", 0))
                elif htype == 17:
                    send(struct.pack(">BIII", 105, hid, 4, 0o40755))
                elif read_count < 3:
                    names = b"".join(sstr(b"%c%d" % (97 + read_count, i)) + sstr(b"") + struct.pack(">I", 0)
                                     for i in range(3))
                    send(struct.pack(">BII", 104, hid, 3) + names)
                    read_count += 1
                else:
                    status(hid, 1)
            held = []
            continue
        if scenario == "frame-limit" and ptype == 17:
            payload = struct.pack(">BI", 105, rid) + struct.pack(">I", 0)
            send(payload + b"\0" * (0xFFFFFF - len(payload)))
            continue
        if scenario == "frame-too-long" and ptype == 17:
            send_raw(struct.pack(">I", 0x1000000) + struct.pack(">BI", 105, rid))
            continue
        if scenario == "frame-zero" and ptype == 17:
            send_raw(struct.pack(">I", 0))
            continue
        if scenario == "tiny-payload" and ptype == 17:
            send(b"\x65\x00\x00")
            continue
        if scenario == "realpath-empty" and ptype == 16:
            send(struct.pack(">BII", 104, rid, 0))
            continue
        if scenario == "realpath-two" and ptype == 16:
            entry = sstr(b"/first") + sstr(b"") + struct.pack(">I", 0)
            entry2 = sstr(b"/second") + sstr(b"") + struct.pack(">I", 0)
            send(struct.pack(">BII", 104, rid, 2) + entry + entry2)
            continue
        if ptype == 200:  # EXTENDED: only the limits are known
            if scenario == "limits":  # packet, read, write, open handles
                send(struct.pack(">BIQQQQ", 201, rid, 100000, 100000, 70000, 0))
            elif scenario == "limits-short":
                send(struct.pack(">BIQ", 201, rid, 100000))
            else:
                status(rid, 8, b"unsupported")
            continue
        if ptype == 16:  # REALPATH: every path is the one folder
            send(struct.pack(">BII", 104, rid, 1) + sstr(b"/remote") + sstr(b"") + struct.pack(">I", 0))
            continue
        if ptype == 11:  # OPENDIR
            send(struct.pack(">BI", 102, rid) + sstr(b"D"))
            continue
        if ptype == 12:  # READDIR: the whole folder at once, then its end
            if read_count:
                status(rid, 1)
                continue
            read_count += 1
            names = [] if scenario != "hostile-names" else [
                (b".", 0o40755), (b"..", 0o40755), (b"../x", 0o100644), (b"a/b", 0o100644),
                (b"..", 0o100644), (b"n\0ul", 0o100644), (b"", 0o100644), (b"ok.txt", 0o100644)]
            entries = b"".join(sstr(name) + sstr(name) + struct.pack(">II", 4, perms) for name, perms in names)
            send(struct.pack(">BII", 104, rid, len(names)) + entries)
            continue
        if ptype == 3:  # OPEN
            path, at = take_string(body, 5)
            flags = struct.unpack(">I", body[at:at + 4])[0]
            if flags & 0x10:
                del content[:]
            handle = b"H"
            if scenario.startswith("handle-"):
                handle = b"H" * int(scenario[len("handle-"):])
            send(struct.pack(">BI", 102, rid) + sstr(handle))
        elif ptype == 4:  # CLOSE
            status(rid, 4 if scenario == "close-fails" else 0, b"close refused" if scenario == "close-fails" else b"")
        elif ptype == 5:  # READ
            read_count += 1
            handle, at = take_string(body, 5)
            offset, want = struct.unpack(">QI", body[at:at + 12])
            chunk = bytes(content[offset:offset + want])
            if scenario == "silent-read":  # the server stops answering, its connection open
                continue
            if scenario == "half" and len(chunk) == want and offset % 65536 == 32768:
                chunk = chunk[:want // 2]
            if scenario == "empty-data" and offset == 32768:
                data(rid, b"")
                continue
            if scenario == "long-data" and offset == 0:
                data(rid, chunk + b"extra")
                continue
            if scenario == "false-eof" and offset == 32768:
                status(rid, 1)
                continue
            if scenario == "read-error" and offset == 65536:
                status(rid, 4, b"read failed")
                continue
            if not chunk:
                status(rid, 1)
            else:
                data(rid, chunk)
        elif ptype == 6:  # WRITE
            writes += 1
            handle, at = take_string(body, 5)
            offset = struct.unpack(">Q", body[at:at + 8])[0]
            chunk, _ = take_string(body, at + 8)
            if scenario == "limits" and len(chunk) > 70000:
                status(rid, 4, b"write too long")
                continue
            if scenario == "write-refused" and writes == 3:
                status(rid, 3, b"Permission denied")
                continue
            if len(content) < offset:
                content.extend(b"\0" * (offset - len(content)))
            content[offset:offset + len(chunk)] = chunk
            status(rid, 0)
        elif ptype == 17 or ptype == 7:  # STAT / LSTAT: the file's size
            told = len(content)
            if scenario == "grew":  # the file grows after its size was told
                told = min(told, 1000)
            if scenario == "shrank":
                told += 60000
            send(struct.pack(">BIIQ", 105, rid, 1, told))
        else:
            status(rid, 8, b"unsupported")


main()
