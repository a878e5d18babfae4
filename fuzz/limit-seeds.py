#!/usr/bin/env python3
"""Writes seeds for the response parser's fuzz target that stand at its limits, too large
to keep in the tree: a head of just under and just over 1 MiB (kMaxHeaderBlockBytes, status
line and interim heads included), of many short lines and of one long line, and chunk-size
lines of just under and just over 64 KiB (kMaxChunkLineBytes).

Usage: limit-seeds.py DIR
Each seed is as ResponseFuzz reads its input: a flags byte, a piece-size byte, then what the
server sends."""
import os
import sys

MIB = 1 << 20
CHUNK_LINE = 1 << 16
OK = b"HTTP/1.1 200 OK\r\n"


def head_of_lines(total):
    """A head of short lines, the blank line ending it at byte `total`."""
    lines = bytearray(OK)
    i = 0
    while len(lines) + 16 < total - 4:
        lines += b"h%d: v\r\n" % i
        i += 1
    lines += b"x" * (total - 4 - len(lines)) + b"\r\n"
    return bytes(lines) + b"\r\n"


def head_of_one_line(total):
    filler = total - len(OK) - len(b"X-Big: \r\n\r\n")
    return OK + b"X-Big: " + b"a" * filler + b"\r\n\r\n"


def chunk_line(size_line_bytes):
    """A chunked body whose first chunk-size line, with its extensions, is that long."""
    extension = b";e=" + b"x" * (size_line_bytes - len(b"5;e=") - 2)
    return OK + b"Transfer-Encoding: chunked\r\n\r\n5" + extension + b"\r\nhello\r\n0\r\n\r\n"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "head-lines-at-limit": head_of_lines(MIB) + b"ok",
        "head-lines-past-limit": head_of_lines(MIB + 1) + b"ok",
        "head-line-at-limit": head_of_one_line(MIB),
        "head-line-past-limit": head_of_one_line(MIB + 1),
        "interim-then-head-past-limit": b"HTTP/1.1 100 Continue\r\n\r\n" + head_of_lines(MIB - 10),
        "chunk-line-at-limit": chunk_line(CHUNK_LINE),
        "chunk-line-past-limit": chunk_line(CHUNK_LINE + 1),
    }
    for name, raw in seeds.items():
        # Flags: the connection ends after the bytes; pieces of up to 128 bytes.
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([2, 7]) + raw)


if __name__ == "__main__":
    main()
