"""Loopback relay in front of a real server that edits only the challenges of
its responses, so that the server itself judges an answer it would not ask for:
--keep-scheme NAME drops every WWW-/Proxy-Authenticate line of another scheme
(squid offers Basic, Digest and NTLM at once), --algorithm VALUE rewrites the
Digest algorithm of a challenge (lighttpd asks for MD5 and verifies MD5-sess),
--challenge-header LINE adds a header line to every 401 and 407 response.
Everything else passes unchanged; a CONNECT that the proxy accepts becomes a
plain byte tunnel, and one it refuses leaves the connection carrying the next
request (an NTLM handshake sends three CONNECTs on one connection). Prints the
port it listens on, then serves until killed.
Usage: challenge_relay.py --target PORT [--keep-scheme NAME] [--algorithm VALUE] [--challenge-header LINE]"""
import argparse, re, socket, sys, threading

HEAD_LIMIT = 1 << 20
CHALLENGE = re.compile(rb"^(www-authenticate|proxy-authenticate)\s*:\s*(\S+)(.*)$", re.I)


def read_head(sock, buf):
    while b"\r\n\r\n" not in buf:
        data = sock.recv(65536)
        if not data:
            return None, buf
        buf += data
        if len(buf) > HEAD_LIMIT:
            return None, buf
    end = buf.index(b"\r\n\r\n") + 4
    return buf[:end], buf[end:]


def header(head, name):
    for line in head.split(b"\r\n")[1:]:
        k, _, v = line.partition(b":")
        if k.strip().lower() == name:
            return v.strip()
    return None


def forward_body(src, dst, head, buf, no_body):
    """Forwards the body that follows head; returns the bytes read past it, or None at the end."""
    if no_body:
        return buf
    length = header(head, b"content-length")
    if header(head, b"transfer-encoding") is not None:
        # chunked: size line and data until the last chunk, then trailer lines up to a blank one
        last = False
        while True:
            while b"\r\n" not in buf:
                data = src.recv(65536)
                if not data:
                    return None
                buf += data
            line, _, buf = buf.partition(b"\r\n")
            dst.sendall(line + b"\r\n")
            if last:
                if line == b"":
                    return buf
                continue
            size = int(line.split(b";")[0], 16)
            if size == 0:
                last = True
                continue
            need = size + 2
            while len(buf) < need:
                data = src.recv(65536)
                if not data:
                    return None
                buf += data
            dst.sendall(buf[:need])
            buf = buf[need:]
    if length is None:
        dst.sendall(buf)
        pipe(src, dst)
        return None
    left = int(length)
    while len(buf) < left:
        data = src.recv(65536)
        if not data:
            return None
        buf += data
    dst.sendall(buf[:left])
    return buf[left:]


def pipe(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (dst, src):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def edit(head, status, args):
    lines = head[:-4].split(b"\r\n")
    out = [lines[0]]
    if args.challenge_header and status in (401, 407):
        out.append(args.challenge_header.encode())
    for line in lines[1:]:
        m = CHALLENGE.match(line)
        if m:
            if args.keep_scheme and m.group(2).lower() != args.keep_scheme.lower().encode():
                continue
            if args.algorithm:
                line = re.sub(rb'algorithm="?MD5"?(?=[,\s]|$)', b"algorithm=" + args.algorithm.encode(), line,
                              flags=re.I)
        out.append(line)
    return b"\r\n".join(out) + b"\r\n\r\n"


class Connection:
    def __init__(self, client, args):
        self.client, self.args = client, args
        self.server = socket.create_connection(("127.0.0.1", args.target))
        self.methods, self.lock = [], threading.Condition()
        self.tunnel = None  # the answer to the CONNECT in flight: True for a tunnel

    def requests(self):
        buf = b""
        while True:
            head, buf = read_head(self.client, buf)
            if head is None:
                break
            method = head.split(b" ", 1)[0].upper()
            with self.lock:
                self.methods.append(method)
                self.lock.notify()
            self.server.sendall(head)
            if method == b"CONNECT":
                with self.lock:
                    while self.tunnel is None:
                        self.lock.wait()
                    tunnel, self.tunnel = self.tunnel, None
                if tunnel:
                    self.server.sendall(buf)
                    pipe(self.client, self.server)
                    return
                continue
            buf = forward_body(self.client, self.server, head, buf, header(head, b"content-length") is None
                               and header(head, b"transfer-encoding") is None)
            if buf is None:
                break
        pipe(self.client, self.server)

    def responses(self):
        buf = b""
        while True:
            head, buf = read_head(self.server, buf)
            if head is None:
                break
            with self.lock:
                while not self.methods:
                    self.lock.wait()
                method = self.methods[0]
            status = int(head.split(b" ", 2)[1])
            if status >= 200:
                with self.lock:
                    self.methods.pop(0)
            self.client.sendall(edit(head, status, self.args))
            if method == b"CONNECT" and 200 <= status < 300:
                self.answer_connect(True)
                self.client.sendall(buf)
                pipe(self.server, self.client)
                return
            no_body = method == b"HEAD" or status < 200 or status in (204, 304)
            buf = forward_body(self.server, self.client, head, buf, no_body)
            if method == b"CONNECT" and status >= 200:
                self.answer_connect(False)
            if buf is None:
                break
        self.answer_connect(False)
        pipe(self.server, self.client)

    def answer_connect(self, tunnel):
        with self.lock:
            self.tunnel = tunnel
            self.lock.notify()


def serve(client, args):
    try:
        c = Connection(client, args)
    except OSError:
        client.close()
        return
    threading.Thread(target=c.requests, daemon=True).start()
    try:
        c.responses()
    except (OSError, ValueError, IndexError):
        pass
    for s in (c.client, c.server):
        try:
            s.close()
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", type=int, required=True)
    ap.add_argument("--keep-scheme")
    ap.add_argument("--algorithm")
    ap.add_argument("--challenge-header")
    args = ap.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, args), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
