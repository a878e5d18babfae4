#!/usr/bin/env python3
"""Loopback server that replays exact byte scripts, for faults no real server makes: an answer
split at every byte position, 1xx in the same piece as the final answer, truncated bodies,
bad or overflowing lengths, silence, early close, a reset during a large request body.

Usage: faultserver.py --script FILE|- [--record DIR] [--idle SECONDS] [--port N]
                      [--tls-cert PEM --tls-key PEM]
It prints its port alone on the first line of stdout, then serves until SIGTERM, until its
parent dies, after --idle seconds without a connection, or (repeat "none") after the last
scripted connection.

A script is JSON: {"connections": [STEPS, ...], "repeat": "last"|"cycle"|"none"} or just one
STEPS list used for every connection. Connection n (0-based, in accept order) runs
connections[n] ("last": the last list for every connection past the end; "cycle": n modulo
the count). STEPS is a list of one-action objects, run in order:
  {"read": "head"}     until the end of the header block (CRLF CRLF)
  {"read": "body"}     the body the last head announced (Content-Length or chunked)
  {"read": "request"}  head, then body
  {"read": N}          N bytes (fewer if the client closes)
  {"read": "eof"}      until the client closes
  {"send": TEXT}       each character of TEXT is one byte (U+0000..U+00FF); "send_hex": HEX
                       gives the bytes in hexadecimal. Options: "times": N repeats the bytes
                       (sent as they are repeated, without the options below);
                       "split_at": K or "connection" (K = the connection number) sends two
                       pieces; "pieces": [K1, K2, ...] cuts at each position; "piece_size": N
                       sends N-byte pieces; "gap_ms": pause between pieces (default 5).
  {"sleep_ms": N}
  {"shutdown": "write"} half-close: the client sees the end of data, reads still work
  {"close": true}      orderly close
  {"reset": true}      close with an RST (SO_LINGER 0)
  {"hang": true}       answer nothing until the client closes (or --idle passes)
A connection whose steps end without closing is closed in order.
With --tls-cert and --tls-key every connection is TLS (the server's side of the handshake
first, then the steps over it); "close" and "reset" then end the TCP connection without
TLS's closure alert, as a truncating attacker would.
With --record DIR the bytes received on connection n go to DIR/conn-n.bin as they arrive,
and DIR/conn-n.done appears when the connection's script has ended."""
import argparse
import ctypes
import json
import os
import signal
import socket
import struct
import sys
import threading
import time

DEFAULT_GAP_MS = 5
MAX_HEAD_BYTES = 1 << 20
READ_CHUNK = 65536
PR_SET_PDEATHSIG = 1


class Conn:
    def __init__(self, sock, number, record, idle):
        self.sock, self.number, self.buf, self.head, self.idle = sock, number, b"", b"", idle
        self.rec = open(os.path.join(record, "conn-%d.bin" % number), "wb") if record else None
        self.closed = False

    def fill(self):
        data = self.sock.recv(READ_CHUNK)
        if data and self.rec:
            self.rec.write(data)
            self.rec.flush()
        self.buf += data
        return bool(data)

    def take(self, n):
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def read_until(self, marker, limit=MAX_HEAD_BYTES):
        while marker not in self.buf:
            if len(self.buf) > limit or not self.fill():
                return self.take(len(self.buf))
        return self.take(self.buf.index(marker) + len(marker))

    def read_n(self, n):
        while len(self.buf) < n and self.fill():
            pass
        return self.take(n)

    def read_head(self):
        self.head = self.read_until(b"\r\n\r\n")

    def read_body(self):
        fields = {}
        for line in self.head.split(b"\r\n")[1:]:
            if b":" in line:
                k, v = line.split(b":", 1)
                fields[k.strip().lower()] = v.strip()
        if b"chunked" in fields.get(b"transfer-encoding", b"").lower():
            while True:
                size_line = self.read_until(b"\r\n")
                try:
                    size = int(size_line.split(b";")[0].strip() or b"0", 16)
                except ValueError:
                    return
                if size == 0:
                    while self.read_until(b"\r\n") not in (b"\r\n", b""):   # trailers
                        pass
                    return
                self.read_n(size + 2)
        else:
            self.read_n(int(fields.get(b"content-length", b"0") or 0))

    def read_eof(self):
        while self.fill():
            self.buf = b""

    def send(self, step):
        data = bytes.fromhex(step["send_hex"]) if "send_hex" in step else step["send"].encode("latin-1")
        times = int(step.get("times", 1))
        if times > 1 and not any(k in step for k in ("split_at", "pieces", "piece_size")):
            # Sent as it is repeated, never held whole: a step may stand for gigabytes.
            for _ in range(times):
                self.sock.sendall(data)
            return
        data *= times
        cuts = []
        if "split_at" in step:
            k = self.number if step["split_at"] == "connection" else int(step["split_at"])
            cuts = [k] if 0 < k < len(data) else []
        elif "pieces" in step:
            cuts = sorted(k for k in step["pieces"] if 0 < k < len(data))
        elif "piece_size" in step:
            cuts = list(range(int(step["piece_size"]), len(data), int(step["piece_size"])))
        gap = float(step.get("gap_ms", DEFAULT_GAP_MS)) / 1000.0
        start = 0
        for i, end in enumerate(cuts + [len(data)]):
            if i:
                time.sleep(gap)
            self.sock.sendall(data[start:end])
            start = end

    def finish(self, reset=False):
        if self.closed:
            return
        self.closed = True
        if reset:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


def run_steps(conn, steps):
    try:
        for step in steps:
            if "read" in step:
                what = step["read"]
                if what == "head":
                    conn.read_head()
                elif what == "body":
                    conn.read_body()
                elif what == "request":
                    conn.read_head()
                    conn.read_body()
                elif what == "eof":
                    conn.read_eof()
                else:
                    conn.read_n(int(what))
            elif "send" in step or "send_hex" in step:
                conn.send(step)
            elif "sleep_ms" in step:
                time.sleep(float(step["sleep_ms"]) / 1000.0)
            elif "shutdown" in step:
                conn.sock.shutdown(socket.SHUT_WR)
            elif "close" in step:
                conn.finish()
            elif "reset" in step:
                conn.finish(reset=True)
            elif "hang" in step:
                conn.sock.settimeout(conn.idle)
                conn.read_eof()
            else:
                raise ValueError("unknown step %r" % (step,))
    except OSError as e:   # the client went away: the script for this connection is over
        sys.stderr.write("faultserver: connection %d: %s\n" % (conn.number, e))
    finally:
        conn.finish()
        if conn.rec:
            conn.rec.close()


def load_script(text):
    script = json.loads(text)
    if isinstance(script, list):
        script = {"connections": [script], "repeat": "last"}
    if not script.get("connections"):
        raise SystemExit("faultserver: the script has no connections")
    return script["connections"], script.get("repeat", "last")


def die_with_parent():
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--script", required=True, help="script file, or - for stdin")
    ap.add_argument("--record", help="folder for the received bytes of each connection")
    ap.add_argument("--idle", type=float, default=60.0, help="exit after this many seconds without a connection")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls-cert", help="PEM certificate: every connection is TLS")
    ap.add_argument("--tls-key", help="PEM key of the certificate")
    a = ap.parse_args()
    tls = None
    if a.tls_cert:
        import ssl
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(a.tls_cert, a.tls_key)
    die_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    text = sys.stdin.read() if a.script == "-" else open(a.script).read()
    connections, repeat = load_script(text)
    if a.record:
        os.makedirs(a.record, exist_ok=True)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", a.port))
    srv.listen(64)
    srv.settimeout(0.2)
    print(srv.getsockname()[1], flush=True)
    number, last_activity, active = 0, time.monotonic(), []
    while True:
        active = [t for t in active if t.is_alive()]
        if active:
            last_activity = time.monotonic()
        if repeat == "none" and number >= len(connections) and not active:
            return 0
        if time.monotonic() - last_activity > a.idle:
            return 0
        try:
            sock, _ = srv.accept()
        except socket.timeout:
            continue
        if repeat == "none" and number >= len(connections):
            sock.close()
            continue
        steps = connections[number % len(connections)] if repeat == "cycle" else connections[min(number, len(connections) - 1)]
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn = Conn(sock, number, a.record, a.idle)
        number += 1

        def serve(c=conn, s=steps):
            if tls is not None:
                try:
                    c.sock = tls.wrap_socket(c.sock, server_side=True)
                except OSError as e:
                    sys.stderr.write("faultserver: connection %d: TLS handshake: %s\n" % (c.number, e))
                    c.finish()
                    return
            run_steps(c, s)
            if a.record:
                open(os.path.join(a.record, "conn-%d.done" % c.number), "w").close()
        t = threading.Thread(target=serve, daemon=True)
        t.start()
        active.append(t)


if __name__ == "__main__":
    sys.exit(main())
