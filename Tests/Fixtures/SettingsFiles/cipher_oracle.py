#!/usr/bin/env python3
"""An independent model of the settings cipher, written from its description, for test vectors.

Reads one command per line from standard input and prints one result line for each. Every argument
and result is hexadecimal unless said otherwise; "." stands for no bytes.
  check PASSWORD SALT|- STRETCH     the 40-character check string
  aeskey PASSWORD                   the 32-byte AES key
  scramble MULTIPLIER PATH NAME MATERIAL DATA MODE   MODE is "string" or "every"
  oldform DATA SEED                 an oldest-form text of the bytes (random rotations and fillers)
  xorform DATA PASSWORD SEED        a "0B" text of the bytes
"""
import hashlib
import hmac
import random
import sys

FIRST = b"Tq8!vLw3&hZ6#pKe"
SECOND = b"mR4%sJ9*uB2(xN5)"


def sha1(data):
    return hashlib.sha1(data).digest()


def swap_words(data):
    out = bytearray(data)
    for at in range(0, len(out) - len(out) % 4, 4):
        out[at:at + 4] = out[at:at + 4][::-1]
    return bytes(out)


def material(password, salt):
    return password if salt is None else password + b"\0" + salt


def check(password, salt, stretch):
    key = material(password, salt)
    digest = sha1(key)
    for _ in range(stretch):
        digest = sha1(swap_words(digest) + key)
    return "".join(chr(0x40 + (b >> 4)) + chr(0x40 + (b & 15)) for b in digest)


def aes_key(password):
    return swap_words(sha1(password + FIRST) + sha1(password + SECOND))[:32]


def keystream(multiplier, position, path, key):
    counter = bytearray()
    x = position
    for _ in range(16):
        v = ((~x & 0xFFFFFFFF) * multiplier) & 0xFFFFFFFF
        counter += v.to_bytes(4, "big")
        x = int.from_bytes(v.to_bytes(4, "little"), "big")
    w = sha1(bytes(counter) + path + key)
    return hmac.new(w, b"", hashlib.sha1).digest()


def scramble(multiplier, path, name, key, data, mode):
    full = path + b"\\" + name
    out = bytearray(data)
    block = b""
    for p in range(len(out)):
        if p % 20 == 0:
            block = keystream(multiplier, p, full, key)
        k = block[p % 20]
        if mode == "string" and (out[p] == 0 or out[p] == k):
            continue
        out[p] ^= k
    return bytes(out)


def old_form(data, rng):
    text = bytearray()
    for v in data:
        r = rng.randrange(4)
        w = ((v << r) | (v >> (8 - r))) & 0xFF if r else v
        c = 0x40 | (r << 4) | (w & 15)
        d = 0x40 | (w >> 4)
        text += bytes([c, d])
        if c & 1:
            text.append(rng.randrange(0x41, 0x5B))
    return bytes(text)


def h(text):
    return b"" if text == "." else bytes.fromhex(text)


def run(command, args):
    if command == "check":
        salt = None if args[1] == "-" else h(args[1])
        return check(h(args[0]), salt, int(args[2]))
    elif command == "aeskey":
        return aes_key(h(args[0])).hex()
    elif command == "scramble":
        return scramble(int(args[0]), h(args[1]), h(args[2]), h(args[3]), h(args[4]), args[5]).hex()
    elif command == "oldform":
        return old_form(h(args[0]), random.Random(int(args[1]))).hex()
    elif command == "xorform":
        data, password = h(args[0]), h(args[1])
        mixed = bytes(b ^ (password[i % len(password)] if password else 0) for i, b in enumerate(data))
        return (b"0B" + old_form(mixed, random.Random(int(args[2])))).hex()
    sys.exit("unknown command " + command)


for line in sys.stdin:
    words = line.split()
    if words:
        print(run(words[0], words[1:]))
