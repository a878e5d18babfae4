#!/usr/bin/env python3
"""Self-checks of the running loopback peers with curl (and small Python probes where curl
cannot speak the protocol), proving each fixture does what later tests rely on.
Usage: selfcheck.py NAME --state DIR      (NAME: a peer of peers.py, or "faultserver")"""
import argparse
import hashlib
import http.client
import os
import re
import shutil
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy")
ENV = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARS}   # no proxy from outside
LOG_WAIT_S = 3.0

passed, failed = 0, 0


def check(name, want, got):
    global passed, failed
    if want == got:
        passed += 1
        print("ok   %s" % name)
    else:
        failed += 1
        print("FAIL %s: wanted [%s] got [%s]" % (name, want, got))


def read_state(state_dir, name):
    path = os.path.join(state_dir, name + ".state")
    if not os.path.exists(path):
        sys.exit("no %s: the peer %s is not running (its setup test failed or did not run)" % (path, name))
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def curl(*args, data=None):
    """Runs curl; returns (exit code, stdout bytes, stderr text)."""
    r = subprocess.run(["curl", "-q", "-s", "-S", "--max-time", "20"] + list(args), input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    return r.returncode, r.stdout, r.stderr.decode(errors="replace")


def body(*args):
    rc, out, err = curl(*args)
    return out.decode(errors="replace").strip() if rc == 0 else "curl exit %d: %s" % (rc, err.strip())


def code(*args, data=None):
    return curl("-o", "/dev/null", "-w", "%{http_code}", *args, data=data)[1].decode()


def exit_code(*args):
    return curl("-o", "/dev/null", *args)[0]


def headers(*args):
    """Response header lines (all responses, CR removed) of a request whose body is dropped."""
    out = curl("-D", "-", "-o", "/dev/null", *args)[1].decode(errors="replace")
    return [line for line in out.replace("\r", "").split("\n") if line]


def header(lines, name):
    return [l.split(":", 1)[1].strip() for l in lines if l.lower().startswith(name.lower() + ":")]


def sha256_of(*args):
    rc, out, _ = curl(*args)
    return hashlib.sha256(out).hexdigest() if rc == 0 else "curl exit %d" % rc


def wait_for_log(path, needle, count):
    """Log lines holding needle, once at least count are there (servers write them after the answer)."""
    end = time.monotonic() + LOG_WAIT_S
    while True:
        with open(path, errors="replace") as f:
            lines = [l.rstrip("\n") for l in f if needle in l]
        if len(lines) >= count or time.monotonic() > end:
            return lines
        time.sleep(0.05)


def digest_attempt(port, path, user, password, alg="MD5", qop="auth", replay_nc=False):
    """Answers a Digest challenge by hand (RFC 2617); with replay_nc sends the same nc twice
    and returns the status of the second answer."""
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", path)
    r = c.getresponse()
    r.read()
    ch = dict(re.findall(r'(\w+)="?([^",]*)"?', r.getheader("WWW-Authenticate", "")[7:]))
    realm, nonce, cnonce, nc = ch["realm"], ch["nonce"], uuid.uuid4().hex[:16], "00000001"
    ha1 = md5("%s:%s:%s" % (user, realm, password))
    if alg == "MD5-sess":
        ha1 = md5("%s:%s:%s" % (ha1, nonce, cnonce))
    ha2 = md5("GET:" + path)
    resp = md5(":".join([ha1, nonce, nc, cnonce, qop, ha2])) if qop else md5(":".join([ha1, nonce, ha2]))
    h = 'Digest username="%s", realm="%s", nonce="%s", uri="%s", response="%s", algorithm=%s' % (
        user, realm, nonce, path, resp, alg)
    if qop:
        h += ', qop=%s, nc=%s, cnonce="%s"' % (qop, nc, cnonce)
    if "opaque" in ch:
        h += ', opaque="%s"' % ch["opaque"]
    status = None
    for _ in range(2 if replay_nc else 1):
        c.request("GET", path, headers={"Authorization": h})
        r = c.getresponse()
        r.read()
        status = r.status
    return status


# ---------------------------------------------------------------- per peer

def check_nginx(st, state_dir):
    H = "http://127.0.0.1:%s" % st["port.http"]
    ca = st["path.ca"]
    tag = uuid.uuid4().hex[:12]
    check("GET index", "hello", body(H + "/index.html"))
    check("1 MB file sha256", st["sha256.1m"], sha256_of(H + st["file.1m"]))
    check("0 B file has Content-Length 0", ["0"], header(headers(H + st["file.empty"]), "Content-Length"))
    check("1 B file", "1", curl("-o", "/dev/null", "-w", "%{size_download}", H + st["file.one"])[1].decode())
    # Two requests on one connection: the access log shows one connection serial, requests 1 and 2.
    curl(H + "/index.html?ka1-" + tag, H + "/index.html?ka2-" + tag)
    lines = wait_for_log(st["path.access-log"], tag, 2)
    fields = [l.split()[:2] for l in lines]
    check("keep-alive: one connection, requests 1 and 2 in the log",
          True, len(fields) == 2 and fields[0][0] == fields[1][0] and [f[1] for f in fields] == ["1", "2"])
    h = headers(H + st["url.chunked"] + "1m.bin")
    check("chunked location", ["chunked"], header(h, "Transfer-Encoding"))
    check("chunked body intact", st["sha256.1m"], sha256_of(H + st["url.chunked"] + "1m.bin"))
    h = headers(H + st["url.close"] + "1m.bin")
    check("close-delimited: Connection close, no length, not chunked", (["close"], [], []),
          (header(h, "Connection"), header(h, "Content-Length"), header(h, "Transfer-Encoding")))
    check("close-delimited body intact", st["sha256.1m"], sha256_of(H + st["url.close"] + "1m.bin"))
    check("gzip", ["gzip"], header(headers("-H", "Accept-Encoding: gzip", H + st["url.gzip"] + "big.txt"),
                                   "Content-Encoding"))
    check("gzip body inflates to the file", hashlib.sha256(b"line of text\n" * 4000).hexdigest(),
          sha256_of("--compressed", H + st["url.gzip"] + "big.txt"))
    check("no-keepalive location closes", ["close"], header(headers(H + st["url.no-keepalive"] + "index.html"),
                                                            "Connection"))
    check("redirect 302", ["http://127.0.0.1:%s/index.html" % st["port.http"]],
          header(headers(H + "/redirect/302"), "Location"))
    check("POST of 2 MB is answered", "200", code("--data-binary", "@-", H + st["url.post"], data=b"p" * (2 << 20)))
    # A 5 GiB sparse file put there on demand: its length needs 64 bits.
    subprocess.run([sys.executable, os.path.join(HERE, "peers.py"), "mkfile", "nginx", "selfcheck/%s.bin" % tag,
                    str(5 << 30), "--sparse", "--state", state_dir], check=True, stdout=subprocess.DEVNULL)
    check("on-demand 5 GiB file has a 64-bit length", [str(5 << 30)],
          header(headers("-I", H + "/selfcheck/%s.bin" % tag), "Content-Length"))
    os.remove(os.path.join(st["path.docroot"], "selfcheck", tag + ".bin"))

    tls = lambda name: st["port.tls-" + name]
    resolve = lambda host, name: ["--resolve", "%s:%s:127.0.0.1" % (host, tls(name))]
    check("tls good, localhost", "hello", body("--cacert", ca, "https://localhost:%s/index.html" % tls("good")))
    check("tls good, 127.0.0.1", "hello", body("--cacert", ca, "https://127.0.0.1:%s/index.html" % tls("good")))
    check("tls good serves the main locations", ["chunked"],
          header(headers("--cacert", ca, "https://localhost:%s/chunked/index.html" % tls("good")), "Transfer-Encoding"))
    check("tls good without the CA is refused", 60, exit_code("https://localhost:%s/" % tls("good")))
    check("tls wrong name refused", 60, exit_code("--cacert", ca, "https://localhost:%s/" % tls("wrong")))
    check("tls expired: verify result 10", "10", curl("-o", "/dev/null", "-w", "%{ssl_verify_result}", "--cacert", ca,
                                                      "https://localhost:%s/" % tls("expired"))[1].decode())
    check("tls self-signed pinned", "hello", body("--cacert", st["cert.tls-self"],
                                                  "https://localhost:%s/index.html" % tls("self")))
    check("tls self-signed not trusted by the CA", 60, exit_code("--cacert", ca, "https://localhost:%s/" % tls("self")))
    check("tls wildcard matches one label", "hello",
          body("--cacert", ca, *resolve("www.wild.test", "wildcard"), "https://www.wild.test:%s/index.html" % tls("wildcard")))
    check("tls wildcard does not match two labels", 60,
          exit_code("--cacert", ca, *resolve("deep.www.wild.test", "wildcard"), "https://deep.www.wild.test:%s/" % tls("wildcard")))
    check("tls wildcard does not match the bare domain", 60,
          exit_code("--cacert", ca, *resolve("wild.test", "wildcard"), "https://wild.test:%s/" % tls("wildcard")))
    check("tls IP SAN matches 127.0.0.1", "hello", body("--cacert", ca, "https://127.0.0.1:%s/index.html" % tls("ip")))
    check("tls IP SAN does not name localhost", 60, exit_code("--cacert", ca, "https://localhost:%s/" % tls("ip")))
    check("tls CN= inside O does not name 127.0.0.1", 60, exit_code("--cacert", ca, "https://127.0.0.1:%s/" % tls("cn-in-o")))
    check("tls CN= inside O: its real name is other.example", "hello",
          body("--cacert", ca, *resolve("other.example", "cn-in-o"), "https://other.example:%s/index.html" % tls("cn-in-o")))
    subject = subprocess.run(["openssl", "x509", "-in", st["cert.tls-cn-in-o"], "-noout", "-subject", "-nameopt", "RFC2253"],
                             stdout=subprocess.PIPE, text=True).stdout.strip()
    check("tls CN= inside O: subject", "subject=CN=other.example,O=x/CN=127.0.0.1", subject)
    check("tls origin cert names origin.test", "hello",
          body("--cacert", ca, *resolve("origin.test", "origin"), "https://origin.test:%s/index.html" % tls("origin")))

    D = H + st["url.dav"] + "selfcheck-" + tag
    check("dav PUT makes folders", "201", code("-T", "-", D + "/a/f.txt", data=b"dav body\n"))
    check("dav PROPFIND", "207", code("-X", "PROPFIND", "-H", "Depth: 1", D + "/a/"))
    li = ('<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
          '<D:locktype><D:write/></D:locktype><D:owner>t</D:owner></D:lockinfo>')
    token = header(headers("-X", "LOCK", "-H", "Content-Type: text/xml", "--data", li, D + "/a/f.txt"), "Lock-Token")
    check("dav LOCK gives a token", True, len(token) == 1 and token[0].startswith("<urn:"))
    check("dav PUT on the locked file", "423",
          code("-T", "-", D + "/a/f.txt", data=b"x"))
    check("dav UNLOCK", "204", code("-X", "UNLOCK", "-H", "Lock-Token: " + (token or [""])[0], D + "/a/f.txt"))
    check("dav PROPPATCH is not supported here", "405", code("-X", "PROPPATCH", "--data", "<x/>", D + "/a/f.txt"))
    check("dav DELETE", "204", code("-X", "DELETE", D + "/"))


def check_apache(st, state_dir):
    A = "http://127.0.0.1:%s" % st["port.http"]
    ca = st["path.ca"]
    tag = uuid.uuid4().hex[:12]
    basic, digest = (st["user.basic"], st["password.basic"]), (st["user.digest"], st["password.digest"])
    h = headers(A + st["url.basic"])
    check("basic challenge", ['Basic realm="%s"' % st["realm.basic"]], header(h, "WWW-Authenticate"))
    check("basic accepted", st["body.basic"], body("-u", "%s:%s" % basic, A + st["url.basic"]))
    check("basic wrong password", "401", code("-u", basic[0] + ":nope", A + st["url.basic"]))
    ch = header(headers(A + st["url.digest"]), "WWW-Authenticate")
    check("digest challenge: MD5, qop=auth", True,
          len(ch) == 1 and 'qop="auth"' in ch[0] and "algorithm=MD5" in ch[0] and 'realm="%s"' % st["realm.digest"] in ch[0])
    check("digest accepted by curl", st["body.digest"], body("--digest", "-u", "%s:%s" % digest, A + st["url.digest"]))
    check("digest 200 carries Authentication-Info", True, any(
        "rspauth=" in v for v in header(headers("--digest", "-u", "%s:%s" % digest, A + st["url.digest"]), "Authentication-Info")))
    check("digest wrong password", "401", code("--digest", "-u", digest[0] + ":nope", A + st["url.digest"]))
    port = int(st["port.http"])
    check("digest by hand (MD5, qop=auth)", 200, digest_attempt(port, st["url.digest"], *digest))
    check("digest nonce count replay refused", 401, digest_attempt(port, st["url.digest"], *digest, replay_nc=True))
    check("digest MD5-sess refused here", 401, digest_attempt(port, st["url.digest"], *digest, alg="MD5-sess"))
    check("TRACE echoes the request", "TRACE /index.html HTTP/1.1",
          body("-X", "TRACE", A + "/index.html").replace("\r", "").split("\n")[0])
    check("OPTIONS *", "200", code("--request-target", "*", "-X", "OPTIONS", A + "/"))
    check("gzip", ["gzip"], header(headers("-H", "Accept-Encoding: gzip", A + st["url.gzip"]), "Content-Encoding"))
    check("https good cert", "hello", body("--cacert", ca, "https://localhost:%s/index.html" % st["port.tls"]))

    D = A + st["url.dav"] + "selfcheck-" + tag
    check("dav MKCOL", "201", code("-X", "MKCOL", D + "/"))
    check("dav PUT", "201", code("-T", "-", D + "/f.txt", data=b"dav\n"))
    pp = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:z"><D:set><D:prop>'
          '<Z:color>red</Z:color></D:prop></D:set></D:propertyupdate>')
    check("dav PROPPATCH", "207", code("-X", "PROPPATCH", "-H", "Content-Type: text/xml", "--data", pp, D + "/f.txt"))
    pf = '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><color xmlns="urn:z"/></D:prop></D:propfind>'
    check("dav PROPFIND returns the dead property", True,
          "red" in body("-X", "PROPFIND", "-H", "Depth: 0", "--data", pf, D + "/f.txt"))
    li = ('<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope>'
          '<D:locktype><D:write/></D:locktype><D:owner>t</D:owner></D:lockinfo>')
    token = header(headers("-X", "LOCK", "-H", "Timeout: Second-60", "-H", "Content-Type: text/xml", "--data", li,
                           D + "/f.txt"), "Lock-Token")
    check("dav LOCK gives an opaquelocktoken", True, len(token) == 1 and "opaquelocktoken:" in token[0])
    check("dav PUT on the locked file", "423",
          code("-T", "-", D + "/f.txt", data=b"x"))
    check("dav UNLOCK", "204", code("-X", "UNLOCK", "-H", "Lock-Token: " + (token or [""])[0], D + "/f.txt"))
    check("dav PUT behind Digest", "201", code("--digest", "-u", "%s:%s" % digest, "-T", "-",
                                               A + st["url.dav-digest"] + "selfcheck-%s.txt" % tag, data=b"digest dav\n"))
    check("dav DELETE", "204", code("-X", "DELETE", D + "/"))
    code("--digest", "-u", "%s:%s" % digest, "-X", "DELETE", A + st["url.dav-digest"] + "selfcheck-%s.txt" % tag)

    P, O = "http://127.0.0.1:%s" % st["port.proxy"], "http://127.0.0.1:%s" % st["port.proxy-open"]
    origin = "http://%s:%s/index.html" % (st["host.numeric"], st["port.http"])
    h = headers("-x", P, origin)
    check("proxy 407", True, bool(h) and " 407 " in h[0])
    check("proxy challenge", ['Basic realm="%s"' % st["realm.proxy"]], header(h, "Proxy-Authenticate"))
    check("proxy with credentials", "hello", body("-x", P, "-U", "%s:%s" % basic, origin))
    check("proxy CONNECT with credentials", "hello",
          body("-x", P, "-U", "%s:%s" % basic, "--cacert", ca, "https://localhost:%s/index.html" % st["port.tls"]))
    check("open proxy", "hello", body("-x", O, origin))
    check("open proxy CONNECT", "hello", body("-x", O, "--cacert", ca, "https://localhost:%s/index.html" % st["port.tls"]))
    check("CONNECT to a port outside AllowCONNECT", "403",
          curl("-o", "/dev/null", "-w", "%{http_connect}", "-x", O, "https://127.0.0.1:%s/" % st["connect.denied-port"])[1].decode())


def check_squid(st, state_dir):
    ng = read_state(state_dir, "nginx")
    ca = st["path.ca"]
    SO, SA = "http://127.0.0.1:%s" % st["port.open"], "http://127.0.0.1:%s" % st["port.auth"]
    page = "http://origin.test:%s/index.html" % ng["port.http"]
    tls_page = "https://origin.test:%s/index.html" % ng["port.tls-origin"]
    check("open: a name only squid resolves", "hello", body("-x", SO, page))
    check("open: 1 MB through the proxy", ng["sha256.1m"], sha256_of("-x", SO, "http://web.test:%s/1m.bin" % ng["port.http"]))
    check("open: CONNECT origin.test", "hello", body("-x", SO, "--cacert", ca, tls_page))
    check("open: CONNECT to a certificate for another name", 60,
          exit_code("-x", SO, "--cacert", ca, "https://origin.test:%s/" % ng["port.tls-good"]))
    check("open: CONNECT to the wildcard certificate", "hello",
          body("-x", SO, "--cacert", ca, "https://www.wild.test:%s/index.html" % ng["port.tls-wildcard"]))
    offers = [v.split()[0] for v in header(headers("-x", SA, page), "Proxy-Authenticate")]
    check("auth: 407 offers Basic, Digest, NTLM", ["Basic", "Digest", "NTLM"], offers)
    dig = header(headers("-x", SA, page), "Proxy-Authenticate")
    check("auth: Digest offer has qop=auth", True, any(v.startswith("Digest") and 'qop="auth"' in v for v in dig))
    check("auth: Basic", "hello", body("-x", SA, "-U", "%s:%s" % (st["user.basic"], st["password.basic"]), page))
    check("auth: Basic wrong password", "407", code("-x", SA, "-U", st["user.basic"] + ":nope", page))
    check("auth: Digest", "hello", body("-x", SA, "--proxy-digest", "-U", "%s:%s" % (st["user.digest"], st["password.digest"]), page))
    check("auth: Digest wrong password", "407", code("-x", SA, "--proxy-digest", "-U", st["user.digest"] + ":nope", page))
    check("auth: NTLM handshake (format only)", "hello", body("-x", SA, "--proxy-ntlm", "-U", "DOM\\carol:anything", page))
    check("auth: CONNECT with Basic", "hello",
          body("-x", SA, "-U", "%s:%s" % (st["user.basic"], st["password.basic"]), "--cacert", ca, tls_page))
    lines = wait_for_log(st["path.access-log"], "origin.test", 1)
    check("access log names the origin", True, len(lines) >= 1)


def check_tinyproxy(st, state_dir):
    ng = read_state(state_dir, "nginx")
    P, O = "http://127.0.0.1:%s" % st["port.proxy"], "http://127.0.0.1:%s" % st["port.open"]
    page = "http://%s:%s/index.html" % (st["host.numeric"], ng["port.http"])
    h = headers("-x", P, page)
    check("407 status line is HTTP/1.0", "HTTP/1.0 407 Proxy Authentication Required", h[0] if h else "")
    check("407 offers Basic", ['Basic realm="%s"' % st["realm.basic"]], header(h, "Proxy-Authenticate"))
    cred = "%s:%s" % (st["user.basic"], st["password.basic"])
    check("Basic accepted", "hello", body("-x", P, "-U", cred, page))
    check("CONNECT with Basic", "hello", body("-x", P, "-U", cred, "--cacert", ng["path.ca"],
                                               "https://127.0.0.1:%s/index.html" % ng["port.tls-good"]))
    check("open port", "hello", body("-x", O, page))
    check("open port CONNECT", "hello", body("-x", O, "--cacert", ng["path.ca"],
                                              "https://127.0.0.1:%s/index.html" % ng["port.tls-good"]))


def check_lighttpd(st, state_dir):
    L = "http://127.0.0.1:%s" % st["port.http"]
    user, pw = st["user.digest"], st["password.digest"]
    port, path = int(st["port.http"]), st["url.digest"]
    check("digest accepted by curl", st["body.digest"], body("--digest", "-u", "%s:%s" % (user, pw), L + path))
    check("digest wrong password", "401", code("--digest", "-u", user + ":nope", L + path))
    check("digest MD5 qop=auth by hand", 200, digest_attempt(port, path, user, pw))
    check("digest MD5-sess accepted", 200, digest_attempt(port, path, user, pw, alg="MD5-sess"))
    check("digest MD5-sess wrong password", 401, digest_attempt(port, path, user, "nope", alg="MD5-sess"))
    check("digest RFC 2069 (no qop) accepted", 200, digest_attempt(port, path, user, pw, qop=None))


def check_ntlm(st, state_dir):
    def client(port, password, proxy=False):
        url = "http://127.0.0.1:%s/" % port if not proxy else "http://origin.test/"
        argv = [st["python"], st["path.client"], url, st["principal.ntlm"], password]
        if proxy:
            argv += ["--proxy", port]
        r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=ENV)
        return r.stdout.strip().split("\n")
    out = client(st["port.http"], st["password.ntlm"])
    check("known-good client accepted", ["200", st["body.ok"]], out[-2:])
    out = client(st["port.http"], "nope")
    check("wrong password refused", True, out[-2] == "401" and out[-1].startswith("denied"))
    out = client(st["port.proxy"], st["password.ntlm"], proxy=True)
    check("proxy mode: known-good client accepted", ["200", st["body.ok"]], out[-2:])
    check("proxy mode: 407 offers NTLM", ["NTLM"],
          header(headers("-x", "http://127.0.0.1:%s" % st["port.proxy"], "http://origin.test/"), "Proxy-Authenticate"))
    check("server mode: 401 offers NTLM", ["NTLM"], header(headers("http://127.0.0.1:%s/" % st["port.http"]), "WWW-Authenticate"))


def check_faultserver(st, state_dir):
    """The fault server replays its script: a response split at every byte position reads the
    same, 100-continue in the same piece, truncation, reset, and the exact request recorded."""
    import json
    import tempfile
    resp = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"
    record = tempfile.mkdtemp(prefix="vexlink-fault-")
    script = {"connections": [[{"read": "head"}, {"send": resp, "split_at": "connection", "gap_ms": 2}, {"close": True}]],
              "repeat": "last"}
    srv = subprocess.Popen([sys.executable, os.path.join(HERE, "faultserver.py"), "--script", "-", "--record", record,
                            "--idle", "20"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    srv.stdin.write(json.dumps(script))
    srv.stdin.close()
    port = int(srv.stdout.readline())
    try:
        url = "http://127.0.0.1:%d/x" % port
        bodies = {body(url) for _ in range(len(resp) + 1)}
        check("split at every byte position reads the same", {"hello"}, bodies)
        with open(os.path.join(record, "conn-0.bin"), "rb") as f:
            got = f.read()
        check("request recorded", True, got.startswith(b"GET /x HTTP/1.1\r\n") and got.endswith(b"\r\n\r\n"))
    finally:
        srv.terminate()
        srv.wait()
        shutil.rmtree(record, ignore_errors=True)

    def one(steps, *args, data=None):
        s = subprocess.Popen([sys.executable, os.path.join(HERE, "faultserver.py"), "--script", "-", "--idle", "20"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        s.stdin.write(json.dumps([steps] if isinstance(steps, dict) else steps))
        s.stdin.close()
        p = int(s.stdout.readline())
        try:
            return curl(*[a.replace("PORT", str(p)) for a in args], data=data)
        finally:
            s.terminate()
            s.wait()
    rc, out, _ = one([{"read": "head"}, {"send": "HTTP/1.1 100 Continue\r\n\r\n" + resp}, {"close": True}],
                     "http://127.0.0.1:PORT/")
    check("100-continue in the same piece as the answer", (0, b"hello"), (rc, out))
    rc, out, _ = one([{"read": "head"}, {"send": "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel"}, {"close": True}],
                     "http://127.0.0.1:PORT/")
    check("truncated body: curl sees a partial file (18)", 18, rc)
    rc, out, _ = one([{"read": "head"}, {"send": "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello"}, {"close": True}],
                     "http://127.0.0.1:PORT/")
    check("bytes past the length are not body", (0, b"he"), (rc, out))
    rc, out, err = one([{"read": 65536}, {"reset": True}], "-T", "-", "http://127.0.0.1:PORT/up", data=b"u" * (16 << 20))
    check("reset during a large request body: send or receive failure (55, 56)", True, rc in (55, 56))
    rc, out, _ = one([{"read": "head"}, {"hang": True}], "--max-time", "1", "http://127.0.0.1:PORT/")
    check("never answers: the client times out (28)", 28, rc)
    rc, out, _ = one([{"read": "head"}, {"send": "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n0\r\n\r\n", "piece_size": 1, "gap_ms": 1}, {"close": True}], "http://127.0.0.1:PORT/")
    check("chunked body sent one byte at a time", (0, b"hello"), (rc, out))


CHECKS = {"nginx": check_nginx, "apache": check_apache, "squid": check_squid, "tinyproxy": check_tinyproxy,
          "lighttpd": check_lighttpd, "ntlm": check_ntlm, "faultserver": check_faultserver}


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("name", choices=sorted(CHECKS))
    ap.add_argument("--state", required=True)
    a = ap.parse_args()
    st = {} if a.name == "faultserver" else read_state(a.state, a.name)
    try:
        CHECKS[a.name](st, a.state)
    except Exception as e:   # a crash in a check is a failure with its reason, not a traceback only
        global failed
        failed += 1
        print("FAIL %s self-check stopped: %r" % (a.name, e))
        raise
    print("%s: %d checks passed, %d failed" % (a.name, passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
