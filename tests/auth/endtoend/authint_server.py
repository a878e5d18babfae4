"""Loopback HTTP/1.1 server that demands Digest with qop="auth-int" and checks
every answer by RFC 2617 section 3.2.2: the nonce is one it issued, nc rises,
uri is the request-target, and the request-digest hashes the entity body:
  HA1 = MD5(username ":" realm ":" password)
  HA2 = MD5(method ":" digest-uri ":" MD5(entity-body))
  response = MD5(HA1 ":" nonce ":" nc ":" cnonce ":" "auth-int" ":" HA2)
A verified request gets 200 with "verified " and the body's MD5; anything else
a new 401. Prints the port it listens on, then serves until killed.
Usage: authint_server.py USER PASSWORD"""
import hashlib, os, re, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USER, PASSWORD = sys.argv[1], sys.argv[2]
REALM = "auth-int realm"
NONCES = {}  # nonce -> highest nc seen
PARAM = re.compile(r'(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^\s,]*))')


def md5(data):
    return hashlib.md5(data if isinstance(data, bytes) else data.encode()).hexdigest()


def params(value):
    out = {}
    for name, quoted, plain in PARAM.findall(value):
        out[name.lower()] = re.sub(r"\\(.)", r"\1", quoted) if quoted else plain
    return out


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def challenge(self, why):
        nonce = os.urandom(16).hex()
        NONCES[nonce] = 0
        body = ("denied: %s\n" % why).encode()
        self.send_response(401)
        self.send_header("WWW-Authenticate",
                         'Digest realm="%s", nonce="%s", opaque="op4que", qop="auth-int", algorithm=MD5' % (REALM, nonce))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def verify(self, body):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Digest "):
            return "no Digest answer"
        p = params(auth[7:])
        for key in ("username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"):
            if key not in p:
                return "no " + key
        if p["username"] != USER or p["realm"] != REALM:
            return "unknown user or realm"
        if p["nonce"] not in NONCES:
            return "not our nonce"
        if p["qop"] != "auth-int":
            return "qop is not auth-int"
        if p["uri"] != self.path:
            return "uri is not the request-target"
        if p.get("opaque") != "op4que":
            return "opaque changed"
        if p.get("algorithm", "MD5").upper() != "MD5":
            return "algorithm is not MD5"
        try:
            nc = int(p["nc"], 16)
        except ValueError:
            return "bad nc"
        if len(p["nc"]) != 8 or nc <= NONCES[p["nonce"]]:
            return "nc did not rise"
        ha1 = md5("%s:%s:%s" % (USER, REALM, PASSWORD))
        ha2 = md5("%s:%s:%s" % (self.command, p["uri"], md5(body)))
        want = md5("%s:%s:%s:%s:auth-int:%s" % (ha1, p["nonce"], p["nc"], p["cnonce"], ha2))
        if p["response"] != want:
            return "wrong request-digest"
        NONCES[p["nonce"]] = nc
        return None

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        why = self.verify(body)
        if why:
            return self.challenge(why)
        reply = ("verified %s\n" % md5(body)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_GET = do_POST = do_PUT = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
