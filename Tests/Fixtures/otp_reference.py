"""A second, independent one-time-password computation (OTP and S/KEY) for the scripted test peers:
MD4 written out here, MD5 and SHA-1 from hashlib, the folding and the six-word form as the standard
describes them. Test peer only."""
import hashlib, os, struct

_WORDS = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "otp-dictionary.txt")).read().split()


def _md4(data):
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rotl(v, s): return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF
    message = bytearray(data) + b"\x80"
    while len(message) % 64 != 56:
        message += b"\x00"
    message += struct.pack("<Q", (len(data) * 8) & 0xFFFFFFFFFFFFFFFF)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for offset in range(0, len(message), 64):
        x = struct.unpack("<16I", message[offset:offset + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k, s = i, (3, 7, 11, 19)[i % 4]
            a, b, c, d = d, rotl((a + f(b, c, d) + x[k]) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k, s = (i % 4) * 4 + i // 4, (3, 5, 9, 13)[i % 4]
            a, b, c, d = d, rotl((a + g(b, c, d) + x[k] + 0x5A827999) & 0xFFFFFFFF, s), b, c
        for i in range(16):
            k = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i]
            s = (3, 9, 11, 15)[i % 4]
            a, b, c, d = d, rotl((a + h(b, c, d) + x[k] + 0x6ED9EBA1) & 0xFFFFFFFF, s), b, c
        a, b, c, d = (a + aa) & 0xFFFFFFFF, (b + bb) & 0xFFFFFFFF, (c + cc) & 0xFFFFFFFF, (d + dd) & 0xFFFFFFFF
    return struct.pack("<4I", a, b, c, d)


def _fold(algorithm, data):
    if algorithm == "md4":
        digest = _md4(data)
    else:
        digest = hashlib.new(algorithm, data).digest()
    folded = bytearray(digest[i] ^ digest[i + 8] for i in range(8))
    if algorithm == "sha1":
        for i in range(4):
            folded[i] ^= digest[16 + i]
        folded = folded[3::-1] + folded[7:3:-1]
    return bytes(folded)


def six_words(algorithm, sequence, seed, passphrase):
    key = _fold(algorithm, seed.lower().encode() + passphrase.encode())
    for _ in range(sequence):
        key = _fold(algorithm, key)
    number = int.from_bytes(key, "big")
    checksum = sum((number >> shift) & 3 for shift in range(0, 64, 2)) & 3
    indices = [(number >> shift) & 0x7FF for shift in (53, 42, 31, 20, 9)]
    indices.append(((number & 0x1FF) << 2) | checksum)
    return " ".join(_WORDS[i] for i in indices)


if __name__ == "__main__":
    import sys
    failures = 0
    for line in open(sys.argv[1]):
        if line.startswith("#") or not line.strip():
            continue
        algorithm, phrase, seed, count, _, words = line.rstrip("\n").split("|")
        if six_words(algorithm, int(count), seed, phrase) != words:
            failures += 1
            print("mismatch", line.strip())
    print("failures", failures)
