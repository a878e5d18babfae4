"""Loopback HTTP server that verifies NTLM (NTLMv2) for real, through the GSSAPI NTLMSSP
mechanism of gss-ntlmssp, against the DOMAIN:USER:PASSWORD lines of $NTLM_USER_FILE.
Usage: NTLM_USER_FILE=users python3 ntlm_server.py PORT server|proxy [TAG]
"server" answers 401/WWW-Authenticate; "proxy" answers 407/Proxy-Authenticate and forwards
nothing: after authentication it answers every request itself with 200 "hello DOMAIN\\user".
TAG is ignored; it marks the command line so the launcher recognises its own process."""
import base64
import sys

import gssapi
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

NTLMSSP = gssapi.OID.from_int_seq("1.3.6.1.4.1.311.2.2.10")
PROXY = len(sys.argv) > 2 and sys.argv[2] == "proxy"
CODE, CHALLENGE, ANSWER = ((407, "Proxy-Authenticate", "Proxy-Authorization") if PROXY
                           else (401, "WWW-Authenticate", "Authorization"))
TYPE1 = b"\x01\x00\x00\x00"
TYPE1_WITHOUT_VERSION = 32     # the mechanism only decodes a Type 1 with the 8-byte version field


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"          # keep-alive: an NTLM handshake belongs to one connection
    ctx = None

    def log_message(self, *args):
        pass

    def send(self, code, extra=(), body=b""):
        self.send_response(code)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        n = int(self.headers.get("Content-Length") or 0)
        if n:
            self.rfile.read(n)
        auth = self.headers.get(ANSWER, "")
        if not auth.startswith("NTLM "):
            self.ctx = None
            return self.send(CODE, [(CHALLENGE, "NTLM")], b"need auth\n")
        try:
            token = base64.b64decode(auth[5:], validate=True)
        except ValueError:
            self.ctx = None
            return self.send(CODE, [(CHALLENGE, "NTLM")], b"denied: bad base64\n")
        if token[8:12] == TYPE1 and len(token) == TYPE1_WITHOUT_VERSION:
            token += bytes(8)
        if token[8:12] == TYPE1 or self.ctx is None:
            creds = gssapi.Credentials(usage="accept", mechs=[NTLMSSP])
            self.ctx = gssapi.SecurityContext(creds=creds, usage="accept")
        try:
            out = self.ctx.step(token)
        except gssapi.exceptions.GSSError as e:
            self.ctx = None
            return self.send(CODE, [(CHALLENGE, "NTLM")], ("denied: %s\n" % e).encode())
        if not self.ctx.complete:
            return self.send(CODE, [(CHALLENGE, "NTLM " + base64.b64encode(out).decode())])
        user = str(self.ctx.initiator_name).rstrip("\x00")
        self.ctx = None
        self.send(200, [("Content-Type", "text/plain")], ("hello %s\n" % user).encode())

    do_HEAD = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_PROPFIND = do_CONNECT = do_GET


if __name__ == "__main__":
    srv = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    srv.daemon_threads = True
    print("READY", flush=True)
    srv.serve_forever()
