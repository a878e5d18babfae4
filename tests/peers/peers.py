#!/usr/bin/env python3
"""Starts and stops the loopback test servers (nginx, apache, squid, tinyproxy, lighttpd and
an NTLM verifier) as detached processes on free ports, each described by a key=value file
DIR/NAME.state that the tests read (ports, pids, paths, credentials, origin names).

Usage: peers.py start NAME... --state DIR      start each peer (stale ones from DIR are stopped first)
       peers.py stop NAME... --state DIR       stop by pid, copy the logs to DIR/logs/NAME/
       peers.py status [NAME...] --state DIR   show which peers run (exit 1 if a named one is down)
       (--state defaults to $VEXLINK_PEERS, else $VEXLINK_BUILD/peers)
       peers.py mkfile PEER RELPATH SIZE --state DIR [--seed N] [--sparse]
                                               put a generated file into the peer's document root
"""
import argparse
import fcntl
import hashlib
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = "127.0.0.1"
NUMERIC_HOST = "2130706433"          # 127.0.0.1 as one number: no resolver lookup anywhere
START_TIMEOUT_S = 20.0
STOP_GRACE_S = 10.0                  # squid alone needs about 2 s after SIGTERM
START_ATTEMPTS = 3                   # a freshly chosen port can be taken before the server binds it
PKI_MAX_AGE_S = 20 * 24 * 3600       # certificates live 60 days; renew well before that
ONE_MB_SEED = 20240601

# Known credentials, shared by every peer that asks for them.
BASIC_USER, BASIC_PASSWORD = "alice", "wonderland"
DIGEST_USER, DIGEST_PASSWORD = "bob", "builder"
NTLM_DOMAIN, NTLM_USER, NTLM_PASSWORD = "TESTDOM", "carol", "s3cret"

# Names that only squid resolves (through its own hosts file), all to 127.0.0.1.
PROXY_ONLY_NAMES = ["origin.test", "web.test", "www.wild.test", "deep.www.wild.test", "wild.test"]

# The certificate set: name -> (subject, subjectAltName or None, what it proves).
LEAF_CERTS = {
    "good": ("/CN=localhost", "DNS:localhost,IP:127.0.0.1", "CA-signed, names localhost and 127.0.0.1"),
    "wrong": ("/CN=other.example", "DNS:other.example", "CA-signed, names only other.example"),
    "expired": ("/CN=localhost", "DNS:localhost,IP:127.0.0.1", "CA-signed, valid only in January 2020"),
    "wildcard": ("/CN=*.wild.test", "DNS:*.wild.test", "CA-signed, names *.wild.test"),
    "ip": ("/CN=ip-only.example", "IP:127.0.0.1", "CA-signed, names 127.0.0.1 only as an IP SAN"),
    "cn-in-o": ("/O=x\\/CN=127.0.0.1/CN=other.example", None,
                "CA-signed, no SAN; O holds the text '/CN=127.0.0.1', the real CN is other.example"),
    "origin": ("/CN=origin.test", "DNS:origin.test", "CA-signed, names origin.test (reach it through squid)"),
}
SELF_CERT = ("/CN=localhost", "DNS:localhost,IP:127.0.0.1")


# ---------------------------------------------------------------- small helpers

def log(msg):
    print("peers: " + msg, flush=True)


def write_file(path, text, mode=None):
    with open(path, "w") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


def write_state(path, values):
    for k, v in values.items():
        if "\n" in str(v) or "=" in k:
            raise ValueError("state entry %r=%r cannot be written" % (k, v))
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        for k in sorted(values):
            f.write("%s=%s\n" % (k, values[k]))
    os.replace(tmp, path)


def read_state(path):
    values = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if "=" in line and not line.startswith("#"):
                k, v = line.split("=", 1)
                values[k] = v
    return values


def free_ports(n):
    """n distinct free loopback ports (all held open together until chosen)."""
    socks = []
    try:
        for _ in range(n):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((HOST, 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def listening_sockets():
    """port -> socket inodes in LISTEN state on 127.0.0.1 or any address (IPv4 and IPv6)."""
    found = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.readlines()[1:]
        except OSError:
            continue
        for row in rows:
            cols = row.split()
            if len(cols) > 9 and cols[3] == "0A":
                addr, port = cols[1].rsplit(":", 1)
                if addr.strip("0") in ("", "100007F"):
                    found.setdefault(int(port, 16), set()).add(cols[9])
    return found


def socket_inodes(pid):
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
    except OSError:
        pass
    return inodes


def port_owners(ports, pids):
    """For each port: "ours" if one of pids (or a child) listens on it, "other" if someone
    else does, None if nobody does yet. A listener of another process must never pass for ours."""
    listening = listening_sockets()
    mine = set()
    for pid in pids:
        for p in [pid] + children_of(pid):
            mine |= socket_inodes(p)
    owners = {}
    for port in ports:
        inodes = listening.get(port, set())
        owners[port] = "ours" if inodes & mine else ("other" if inodes else None)
    return owners


def run(argv, **kw):
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s" % (" ".join(argv), r.returncode, r.stdout))
    return r.stdout


def dpkg_file(package, suffix):
    """A file of an installed Debian package, found through dpkg (no install path is assumed)."""
    out = run(["dpkg", "-L", package])
    for line in out.splitlines():
        if line.endswith(suffix):
            return line
    raise RuntimeError("package %s has no file ending in %s (is it installed?)" % (package, suffix))


def debian_python():
    return dpkg_file("python3-minimal", "/bin/python3")


def chown(path, user):
    shutil.chown(path, user=user, group=None)


def tail(path, lines=60):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError as e:
        return "(cannot read: %s)\n" % e


# ---------------------------------------------------------------- process control

def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return None


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state not in ("Z", "X")
    except (OSError, IndexError):
        return False


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        kids.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return kids


def ours(pid, marker):
    """True if pid still runs a command line that names our run folder (guards against reuse)."""
    line = cmdline(pid)
    return line is not None and marker in line and alive(pid)


def wait_gone(pids, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not any(alive(p) for p in pids):
            return True
        time.sleep(0.02)
    return not any(alive(p) for p in pids)


def kill_pids(pids, marker):
    """SIGTERM each pid that is still ours, wait, then SIGKILL; helpers they forked go too."""
    mine = [p for p in pids if ours(p, marker)]
    helpers = [k for p in mine for k in children_of(p)]
    for p in mine:
        os.kill(p, signal.SIGTERM)
    if not wait_gone(mine, STOP_GRACE_S):
        for p in mine:
            if alive(p):
                log("pid %d ignored SIGTERM; killing it" % p)
                os.kill(p, signal.SIGKILL)
        wait_gone(mine, 5)
    # Helpers (squid's authenticators) end when their parent's pipes close; make sure.
    if not wait_gone(helpers, 3):
        for k in helpers:
            if alive(k):
                os.kill(k, signal.SIGKILL)
        wait_gone(helpers, 3)


def spawn(argv, logfile, env=None, cwd=None):
    """Starts argv in its own session with no tie to the caller's terminal or pipes, so it
    outlives the CTest setup test that starts it."""
    out = open(logfile, "ab")
    try:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                cwd=cwd, env=env, start_new_session=True, close_fds=True)
    finally:
        out.close()


# ---------------------------------------------------------------- certificates

def make_pki(state_dir):
    """The shared certificate set in DIR/pki, made once (under a lock) for every peer."""
    pki = os.path.join(state_dir, "pki")
    stamp = os.path.join(state_dir, "pki.state")
    os.makedirs(state_dir, exist_ok=True)
    with open(os.path.join(state_dir, ".pki.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp) and time.time() - os.path.getmtime(stamp) < PKI_MAX_AGE_S:
            return read_state(stamp)
        shutil.rmtree(pki, ignore_errors=True)
        os.makedirs(os.path.join(pki, "newcerts"))
        os.chmod(pki, 0o755)
        p = lambda n: os.path.join(pki, n)
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"),
             "-out", p("ca.pem"), "-days", "60", "-subj", "/CN=Vexlink Test Root CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        # "openssl ca" is only needed for explicit validity dates (the expired certificate).
        write_file(p("index.txt"), "")
        write_file(p("serial"), "1000\n")
        write_file(p("ca.cnf"), "[ca]\ndefault_ca=vx\n[vx]\ndatabase=%s\nnew_certs_dir=%s\n"
                   "certificate=%s\nprivate_key=%s\nserial=%s\ndefault_md=sha256\npolicy=any\n"
                   "unique_subject=no\n[any]\ncommonName=supplied\n"
                   % (p("index.txt"), p("newcerts"), p("ca.pem"), p("ca.key"), p("serial")))
        values = {"path.ca": p("ca.pem"), "path.dir": pki}
        for name, (subject, san, purpose) in LEAF_CERTS.items():
            run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p(name + ".key"),
                 "-out", p(name + ".csr"), "-subj", subject])
            ext = "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
            if san:
                ext += "subjectAltName=%s\n" % san
            write_file(p(name + ".ext"), ext)
            if name == "expired":
                run(["openssl", "ca", "-batch", "-config", p("ca.cnf"), "-notext", "-startdate", "20200101000000Z",
                     "-enddate", "20200201000000Z", "-in", p(name + ".csr"), "-out", p(name + ".pem"),
                     "-extfile", p(name + ".ext")])
            else:
                run(["openssl", "x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                     "-CAserial", p("serial"), "-out", p(name + ".pem"), "-days", "60", "-sha256",
                     "-extfile", p(name + ".ext")])
            values["purpose." + name] = purpose
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("self.key"), "-out", p("self.pem"),
             "-days", "60", "-subj", SELF_CERT[0], "-addext", "subjectAltName=" + SELF_CERT[1]])
        values["purpose.self"] = "self-signed, names localhost and 127.0.0.1"
        for name in list(LEAF_CERTS) + ["self"]:
            values["path.cert." + name] = p(name + ".pem")
            values["path.key." + name] = p(name + ".key")
            values["hash." + name] = run(["openssl", "x509", "-in", p(name + ".pem"), "-noout", "-subject_hash"]).strip()
        values["hash.ca"] = run(["openssl", "x509", "-in", p("ca.pem"), "-noout", "-subject_hash"]).strip()
        for f in os.listdir(pki):
            if f.endswith(".key"):
                os.chmod(p(f), 0o644)   # servers that drop privileges read them; test-only keys
        write_state(stamp, values)
        return values


# ---------------------------------------------------------------- the peers

class Peer:
    """One kind of server. configure() writes its configs into a fresh run folder and returns
    the commands to start and the state entries to publish."""
    name = ""
    ports = []           # port names, published as port.NAME
    needs_pki = False

    def common(self):
        return {"host": HOST, "host.numeric": NUMERIC_HOST}

    def configure(self, run_dir, port, pki):
        raise NotImplementedError


def write_users(run_dir):
    """Password files for Basic and Digest (realm "Digest Realm") with the known users."""
    run(["htpasswd", "-b", "-c", os.path.join(run_dir, "users.basic"), BASIC_USER, BASIC_PASSWORD])
    ha1 = hashlib.md5(("%s:Digest Realm:%s" % (DIGEST_USER, DIGEST_PASSWORD)).encode()).hexdigest()
    write_file(os.path.join(run_dir, "users.digest"), "%s:Digest Realm:%s\n" % (DIGEST_USER, ha1), 0o644)
    os.chmod(os.path.join(run_dir, "users.basic"), 0o644)


def credentials(*kinds):
    v = {}
    if "basic" in kinds:
        v.update({"user.basic": BASIC_USER, "password.basic": BASIC_PASSWORD})
    if "digest" in kinds:
        v.update({"user.digest": DIGEST_USER, "password.digest": DIGEST_PASSWORD})
    if "ntlm" in kinds:
        v.update({"user.ntlm": NTLM_USER, "domain.ntlm": NTLM_DOMAIN, "password.ntlm": NTLM_PASSWORD,
                  "principal.ntlm": "%s\\%s" % (NTLM_DOMAIN, NTLM_USER)})
    return v


class Nginx(Peer):
    name = "nginx"
    tls = ["tls-good", "tls-wrong", "tls-expired", "tls-self", "tls-wildcard", "tls-ip", "tls-cn-in-o", "tls-origin"]
    ports = ["http"] + tls
    needs_pki = True

    def content(self, www):
        write_file(os.path.join(www, "index.html"), "hello\n")
        write_file(os.path.join(www, "empty.bin"), "")
        write_file(os.path.join(www, "one.bin"), "x")
        write_file(os.path.join(www, "big.txt"), "line of text\n" * 4000)
        data = random.Random(ONE_MB_SEED).randbytes(1 << 20)
        with open(os.path.join(www, "1m.bin"), "wb") as f:
            f.write(data)
        return {"file.empty": "/empty.bin", "size.empty": 0, "file.one": "/one.bin", "size.one": 1,
                "file.1m": "/1m.bin", "size.1m": len(data), "sha256.1m": hashlib.sha256(data).hexdigest(),
                "file.index": "/index.html", "body.index": "hello", "file.text": "/big.txt",
                "size.text": 13 * 4000}

    def configure(self, run_dir, port, pki):
        www, dav = os.path.join(run_dir, "www"), os.path.join(run_dir, "dav")
        for d in (www, dav, os.path.join(run_dir, "logs"), os.path.join(run_dir, "tmp")):
            os.makedirs(d)
        state = self.content(www)
        davext = dpkg_file("libnginx-mod-http-dav-ext", ".so")
        cert = lambda n: "ssl_certificate %s; ssl_certificate_key %s;" % (pki["path.cert." + n], pki["path.key." + n])
        keep_length = "sub_filter_types *; sub_filter_once off; sub_filter vexlink-never-there vexlink-never-there;"
        others = "".join("    server { listen %s:%d ssl; %s root %s; }\n" % (HOST, port[t], cert(t[4:]), www)
                         for t in self.tls if t != "tls-good")
        conf = f"""daemon off;
master_process off;
worker_processes 1;
pid {run_dir}/nginx.pid;
error_log {run_dir}/logs/error.log notice;
load_module {davext};
events {{ worker_connections 1024; }}
http {{
    # Connection serial number and its request count: a test counts connections from this.
    log_format conn '$connection $connection_requests $remote_addr:$remote_port "$request" $status $body_bytes_sent $request_length';
    access_log {run_dir}/logs/access.log conn;
    client_body_temp_path {run_dir}/tmp/body; proxy_temp_path {run_dir}/tmp/proxy;
    fastcgi_temp_path {run_dir}/tmp/fcgi; uwsgi_temp_path {run_dir}/tmp/uwsgi; scgi_temp_path {run_dir}/tmp/scgi;
    types {{ text/html html; text/plain txt; application/octet-stream bin; text/xml xml;
            application/json json; application/x-ns-proxy-autoconfig pac; }}
    default_type application/octet-stream;
    keepalive_timeout 30s;
    keepalive_requests 1000;
    ssl_protocols TLSv1.2 TLSv1.3;
    dav_ext_lock_zone zone=davlock:1m;
    server {{
        listen {HOST}:{port['http']};
        listen {HOST}:{port['tls-good']} ssl;
        {cert('good')}
        root {www};
        # sub_filter drops the length: HTTP/1.1 answers come chunked
        location /chunked/ {{ alias {www}/; {keep_length} }}
        # neither a length nor chunks: the body ends when the server closes
        location /close/ {{ alias {www}/; chunked_transfer_encoding off; {keep_length} }}
        location /gz/ {{ alias {www}/; gzip on; gzip_types *; gzip_min_length 0; gzip_http_version 1.0; }}
        location /noka/ {{ alias {www}/; keepalive_timeout 0; }}
        location /slow/ {{ alias {www}/; limit_rate 256k; }}
        location = /post {{ client_max_body_size 0; default_type text/plain; return 200 "ok\\n"; }}
        location = /redirect/301 {{ return 301 /index.html; }}
        location = /redirect/302 {{ return 302 /index.html; }}
        location = /redirect/303 {{ return 303 /index.html; }}
        location = /redirect/307 {{ return 307 /index.html; }}
        location = /redirect/308 {{ return 308 /index.html; }}
        location /dav/ {{
            alias {dav}/;
            dav_methods PUT DELETE MKCOL COPY MOVE;
            dav_ext_methods PROPFIND OPTIONS LOCK UNLOCK;
            dav_ext_lock zone=davlock;
            create_full_put_path on;
            client_max_body_size 0;
        }}
    }}
{others}}}
"""
        write_file(os.path.join(run_dir, "nginx.conf"), conf)
        cmd = ["nginx", "-p", run_dir + "/", "-c", os.path.join(run_dir, "nginx.conf"),
               "-e", os.path.join(run_dir, "logs", "error.log")]
        state.update({
            "path.docroot": www, "path.dav": dav, "path.access-log": os.path.join(run_dir, "logs", "access.log"),
            "path.error-log": os.path.join(run_dir, "logs", "error.log"), "path.ca": pki["path.ca"],
            "url.chunked": "/chunked/", "url.close": "/close/", "url.gzip": "/gz/", "url.no-keepalive": "/noka/",
            "url.slow": "/slow/", "url.post": "/post", "url.redirect": "/redirect/", "url.dav": "/dav/",
            "rate.slow": 256 * 1024, "log.format": "connection connection_requests addr:port \"request\" "
            "status body_bytes request_length"})
        for t in self.tls:
            state["cert." + t] = pki["path.cert." + t[4:]]
        return [(cmd, None, os.path.join(run_dir, "logs", "stdout.log"))], state, ["logs/error.log", "logs/stdout.log"]


class Apache(Peer):
    name = "apache"
    ports = ["http", "tls", "proxy", "proxy-open"]
    needs_pki = True
    modules = ["mpm_event", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic", "auth_digest",
               "mime", "dir", "alias", "filter", "deflate", "dav", "dav_fs", "dav_lock", "proxy", "proxy_http",
               "proxy_connect", "socache_shmcb", "ssl"]

    def configure(self, run_dir, port, pki):
        www, dav, lockdir = (os.path.join(run_dir, d) for d in ("www", "dav", "davlock"))
        for d in ("www/basic", "www/digest", "www/gz", "dav", "davlock", "logs", "run"):
            os.makedirs(os.path.join(run_dir, d))
        write_file(os.path.join(www, "index.html"), "hello\n")
        write_file(os.path.join(www, "basic", "index.html"), "secret-basic\n")
        write_file(os.path.join(www, "digest", "index.html"), "secret-digest\n")
        write_file(os.path.join(www, "gz", "big.txt"), "line of text\n" * 4000)
        for d in (dav, lockdir):
            shutil.chown(d, "www-data", "www-data")
        write_users(run_dir)
        write_file(os.path.join(run_dir, "mime.types"), "text/html html\ntext/plain txt\n"
                   "application/octet-stream bin\napplication/x-ns-proxy-autoconfig pac\n")
        mods = os.path.dirname(dpkg_file("apache2-bin", "/mod_dav.so"))
        load = "".join("LoadModule %s_module %s/mod_%s.so\n" % (m, mods, m) for m in self.modules)
        listen = "".join("Listen %s:%d\n" % (HOST, port[p]) for p in self.ports)
        conf = f"""ServerRoot "{run_dir}"
PidFile run/httpd.pid
Mutex file:run default
DefaultRuntimeDir run
ServerName localhost
{listen}{load}User www-data
Group www-data
ErrorLog logs/error.log
LogLevel warn
# %{{remote}}p tells connections apart, %k counts requests on one connection
LogFormat "%a:%{{remote}}p %k \\"%r\\" %>s %b" conn
CustomLog logs/access.log conn
TypesConfig "{run_dir}/mime.types"
KeepAlive On
KeepAliveTimeout 15
MaxKeepAliveRequests 1000
TraceEnable on
AuthDigestShmemSize 256K
DocumentRoot "{www}"
<Directory "{www}">
    Require all granted
</Directory>
DavLockDB "{lockdir}/lockdb"
Alias /davdigest "{dav}"
Alias /dav "{dav}"
<Directory "{dav}">
    Dav On
    Require all granted
</Directory>
<Location "/davdigest">
    AuthType Digest
    AuthName "Digest Realm"
    AuthDigestDomain /davdigest/
    AuthDigestProvider file
    AuthUserFile "{run_dir}/users.digest"
    AuthDigestNcCheck On
    Require valid-user
</Location>
<Directory "{www}/basic">
    AuthType Basic
    AuthName "Basic Realm"
    AuthUserFile "{run_dir}/users.basic"
    Require valid-user
</Directory>
<Directory "{www}/digest">
    AuthType Digest
    AuthName "Digest Realm"
    AuthDigestDomain /digest/
    AuthDigestProvider file
    AuthUserFile "{run_dir}/users.digest"
    AuthDigestNcCheck On
    Require valid-user
</Directory>
<Directory "{www}/gz">
    SetOutputFilter DEFLATE
</Directory>
<VirtualHost {HOST}:{port['tls']}>
    SSLEngine on
    SSLCertificateFile "{pki['path.cert.good']}"
    SSLCertificateKeyFile "{pki['path.key.good']}"
</VirtualHost>
<VirtualHost {HOST}:{port['proxy']}>
    ProxyRequests On
    AllowCONNECT 1025-65535
    <Proxy "*">
        AuthType Basic
        AuthName "Proxy Realm"
        AuthUserFile "{run_dir}/users.basic"
        Require valid-user
    </Proxy>
</VirtualHost>
<VirtualHost {HOST}:{port['proxy-open']}>
    ProxyRequests On
    AllowCONNECT 1025-65535
    <Proxy "*">
        Require all granted
    </Proxy>
</VirtualHost>
"""
        write_file(os.path.join(run_dir, "httpd.conf"), conf)
        cmd = ["apache2", "-X", "-f", os.path.join(run_dir, "httpd.conf")]
        state = credentials("basic", "digest")
        state.update({
            "realm.basic": "Basic Realm", "realm.digest": "Digest Realm", "realm.proxy": "Proxy Realm",
            "user.proxy": BASIC_USER, "password.proxy": BASIC_PASSWORD,
            "url.basic": "/basic/", "url.digest": "/digest/", "url.gzip": "/gz/big.txt", "url.dav": "/dav/",
            "url.dav-digest": "/davdigest/", "body.basic": "secret-basic", "body.digest": "secret-digest",
            "connect.allowed": "1025-65535", "connect.denied-port": 443,
            "path.docroot": www, "path.dav": dav, "path.access-log": os.path.join(run_dir, "logs", "access.log"),
            "path.error-log": os.path.join(run_dir, "logs", "error.log"), "path.ca": pki["path.ca"],
            "cert.tls": pki["path.cert.good"]})
        return [(cmd, None, os.path.join(run_dir, "logs", "stdout.log"))], state, ["logs/error.log", "logs/stdout.log"]


class Squid(Peer):
    name = "squid"
    ports = ["open", "auth"]
    needs_pki = True     # only so that the state names the CA for CONNECT tests

    def configure(self, run_dir, port, pki):
        logs = os.path.join(run_dir, "logs")
        os.makedirs(logs)
        chown(logs, "proxy")
        helpers = os.path.dirname(dpkg_file("squid", "/basic_ncsa_auth"))
        write_file(os.path.join(run_dir, "hosts"), "".join("127.0.0.1 %s\n" % n for n in PROXY_ONLY_NAMES), 0o644)
        run(["htpasswd", "-b", "-c", os.path.join(run_dir, "passwd"), BASIC_USER, BASIC_PASSWORD])
        os.chmod(os.path.join(run_dir, "passwd"), 0o644)
        write_file(os.path.join(run_dir, "digestpw"), "%s:%s\n" % (DIGEST_USER, DIGEST_PASSWORD), 0o644)
        conf = f"""http_port {HOST}:{port['open']}
http_port {HOST}:{port['auth']}
pid_filename {run_dir}/squid.pid
cache_effective_user proxy
cache deny all
cache_mem 8 MB
access_log stdio:{logs}/access.log
cache_log {logs}/cache.log
cache_store_log none
netdb_filename none
coredump_dir {run_dir}
hosts_file {run_dir}/hosts
dns_nameservers 127.0.0.1
pinger_enable off
shutdown_lifetime 0 seconds
visible_hostname test-proxy
auth_param basic program {helpers}/basic_ncsa_auth {run_dir}/passwd
auth_param basic realm Squid Proxy
auth_param basic children 2 startup=1
auth_param digest program {helpers}/digest_file_auth {run_dir}/digestpw
auth_param digest realm Squid Digest
auth_param digest children 2 startup=1
auth_param ntlm program {helpers}/ntlm_fake_auth
auth_param ntlm children 2 startup=1
acl auth_port myportname {HOST}:{port['auth']}
acl SSL_ports port 443 1025-65535
acl CONNECT method CONNECT
acl authed proxy_auth REQUIRED
http_access deny CONNECT !SSL_ports
http_access allow auth_port authed
http_access deny auth_port
http_access allow localhost
http_access deny all
"""
        write_file(os.path.join(run_dir, "squid.conf"), conf, 0o644)
        # A service name of its own keeps two runs side by side apart (squid names its
        # shared memory and sockets after it).
        service = "vx%d" % port["open"]
        cmd = ["squid", "-N", "-n", service, "-f", os.path.join(run_dir, "squid.conf")]
        state = credentials("basic", "digest")
        state.update({
            "realm.basic": "Squid Proxy", "realm.digest": "Squid Digest",
            "ntlm.note": "ntlm_fake_auth checks message format only and accepts any password",
            "origin.names": ",".join(PROXY_ONLY_NAMES), "origin": "origin.test",
            "connect.allowed": "443,1025-65535", "path.hosts": os.path.join(run_dir, "hosts"),
            "path.access-log": os.path.join(logs, "access.log"), "path.error-log": os.path.join(logs, "cache.log"),
            "path.ca": pki["path.ca"]})
        return [(cmd, None, os.path.join(run_dir, "stdout.log"))], state, ["logs/cache.log", "stdout.log"]


class Tinyproxy(Peer):
    name = "tinyproxy"
    ports = ["proxy", "open"]

    def one(self, run_dir, kind, port, auth):
        d = os.path.join(run_dir, kind)
        os.makedirs(d)
        chown(d, "nobody")
        conf = (f"User nobody\nGroup nogroup\nPort {port}\nListen {HOST}\nTimeout 30\nLogLevel Info\n"
                f"LogFile \"{d}/tinyproxy.log\"\nPidFile \"{d}/tinyproxy.pid\"\nAllow 127.0.0.1\nMaxClients 100\n")
        if auth:
            conf += "BasicAuth %s %s\n" % (BASIC_USER, BASIC_PASSWORD)
        write_file(os.path.join(d, "tinyproxy.conf"), conf, 0o644)
        return ["tinyproxy", "-d", "-c", os.path.join(d, "tinyproxy.conf")], None, os.path.join(d, "stdout.log")

    def configure(self, run_dir, port, pki):
        cmds = [self.one(run_dir, "proxy", port["proxy"], True), self.one(run_dir, "open", port["open"], False)]
        state = credentials("basic")
        state.update({"realm.basic": "Tinyproxy", "connect.allowed": "all",
                      "note": "resolves origin names itself: give it numeric origins (host.numeric)",
                      "path.access-log": os.path.join(run_dir, "proxy", "tinyproxy.log"),
                      "path.access-log.open": os.path.join(run_dir, "open", "tinyproxy.log")})
        return cmds, state, ["proxy/tinyproxy.log", "proxy/stdout.log", "open/tinyproxy.log", "open/stdout.log"]


class Lighttpd(Peer):
    name = "lighttpd"
    ports = ["http"]

    def configure(self, run_dir, port, pki):
        www = os.path.join(run_dir, "www")
        os.makedirs(os.path.join(www, "d"))
        write_file(os.path.join(www, "index.html"), "hello\n")
        write_file(os.path.join(www, "d", "index.html"), "digest-lighttpd\n")
        write_users(run_dir)
        conf = f"""server.document-root = "{www}"
server.bind = "{HOST}"
server.port = {port['http']}
server.pid-file = "{run_dir}/lighttpd.pid"
server.errorlog = "{run_dir}/error.log"
server.modules = ( "mod_auth", "mod_authn_file", "mod_accesslog" )
accesslog.filename = "{run_dir}/access.log"
index-file.names = ( "index.html" )
auth.backend = "htdigest"
auth.backend.htdigest.userfile = "{run_dir}/users.digest"
auth.require = ( "/d/" => ( "method" => "digest", "realm" => "Digest Realm", "require" => "valid-user" ) )
"""
        write_file(os.path.join(run_dir, "lighttpd.conf"), conf)
        cmd = ["lighttpd", "-D", "-f", os.path.join(run_dir, "lighttpd.conf")]
        state = credentials("digest")
        state.update({"realm.digest": "Digest Realm", "url.digest": "/d/", "body.digest": "digest-lighttpd",
                      "path.docroot": www, "path.access-log": os.path.join(run_dir, "access.log"),
                      "path.error-log": os.path.join(run_dir, "error.log")})
        return [(cmd, None, os.path.join(run_dir, "stdout.log"))], state, ["error.log", "stdout.log"]


class Ntlm(Peer):
    name = "ntlm"
    ports = ["http", "proxy"]

    def configure(self, run_dir, port, pki):
        users = os.path.join(run_dir, "users.ntlm")
        write_file(users, "%s:%s:%s\n" % (NTLM_DOMAIN, NTLM_USER, NTLM_PASSWORD))
        env = dict(os.environ, NTLM_USER_FILE=users)
        py, server = debian_python(), os.path.join(HERE, "ntlm_server.py")
        # The run folder on each command line lets stop() recognise the process as ours.
        cmds = [([py, server, str(port["http"]), "server", run_dir], env, os.path.join(run_dir, "server.log")),
                ([py, server, str(port["proxy"]), "proxy", run_dir], env, os.path.join(run_dir, "proxy.log"))]
        state = credentials("ntlm")
        state.update({"path.users": users, "path.client": os.path.join(HERE, "ntlm_client.py"), "python": py,
                      "body.ok": "hello %s\\%s" % (NTLM_DOMAIN, NTLM_USER)})
        return cmds, state, ["server.log", "proxy.log"]


PEERS = {p.name: p for p in (Nginx(), Apache(), Squid(), Tinyproxy(), Lighttpd(), Ntlm())}


# ---------------------------------------------------------------- start / stop

def state_path(state_dir, name):
    return os.path.join(state_dir, name + ".state")


def print_logs(run_dir, logs):
    for rel in logs:
        path = os.path.join(run_dir, rel)
        if os.path.exists(path):
            sys.stdout.write("---- %s (last lines) ----\n%s" % (path, tail(path)))
    sys.stdout.flush()


class PortTaken(RuntimeError):
    pass


def try_start(peer, state_dir, pki):
    """One attempt: returns (state, None) or (None, reason, address_in_use)."""
    run_dir = tempfile.mkdtemp(prefix="vexlink-peer-%s-" % peer.name)
    os.chmod(run_dir, 0o755)        # servers that drop privileges must reach their files
    port = dict(zip(peer.ports, free_ports(len(peer.ports))))
    procs, logs = [], []
    try:
        cmds, state, logs = peer.configure(run_dir, port, pki)
        started = time.monotonic()
        for argv, env, logfile in cmds:
            procs.append(spawn(argv, logfile, env=env, cwd=run_dir))
        while True:
            owners = port_owners(port.values(), [p.pid for p in procs])
            taken = sorted(p for p, o in owners.items() if o == "other")
            pending = sorted(p for p, o in owners.items() if o is None)
            if taken:
                raise PortTaken("another process listens on port(s) %s" % taken)
            if not pending:
                break
            dead = [p for p in procs if p.poll() is not None]
            if dead:
                raise RuntimeError("%s exited with status %d" % (dead[0].args[0], dead[0].returncode))
            if time.monotonic() - started > START_TIMEOUT_S:
                raise RuntimeError("ports %s never opened within %.0f s" % (pending, START_TIMEOUT_S))
            time.sleep(0.01)
        state.update(peer.common())
        state.update({"name": peer.name, "dir": run_dir, "pids": ",".join(str(p.pid) for p in procs),
                      "started.ms": int((time.monotonic() - started) * 1000), "logs": ",".join(logs)})
        state.update({"port." + k: v for k, v in port.items()})
        return state, None, False
    except Exception as e:   # report, clean up, and let the caller decide on a retry
        text = "".join(tail(os.path.join(run_dir, rel)) for rel in logs if os.path.exists(os.path.join(run_dir, rel)))
        in_use = isinstance(e, PortTaken) or "in use" in text or "listening socket" in text
        print("peers: %s failed to start: %s" % (peer.name, e), flush=True)
        print_logs(run_dir, logs)
        for p in procs:       # terminate first: squid removes its shared memory only then
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=STOP_GRACE_S)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(run_dir, ignore_errors=True)
        return None, str(e), in_use


def start(name, state_dir):
    peer = PEERS[name]
    os.makedirs(state_dir, exist_ok=True)
    if os.path.exists(state_path(state_dir, name)):
        log("%s: stopping the copy left from an earlier run" % name)
        stop(name, state_dir, quiet=True)
    pki = make_pki(state_dir) if peer.needs_pki else {}
    for attempt in range(1, START_ATTEMPTS + 1):
        state, why, in_use = try_start(peer, state_dir, pki)
        if state:
            write_state(state_path(state_dir, name), state)
            ports = " ".join("%s=%s" % (k[5:], v) for k, v in sorted(state.items()) if k.startswith("port."))
            log("%s ready in %s ms (pids %s): %s" % (name, state["started.ms"], state["pids"], ports))
            return True
        if not in_use:
            break
        log("%s: a port was taken meanwhile; trying again with new ports (attempt %d)" % (name, attempt + 1))
    log("ERROR: %s did not start: %s" % (name, why))
    return False


def stop(name, state_dir, quiet=False):
    path = state_path(state_dir, name)
    if not os.path.exists(path):
        if not quiet:
            log("%s: not running (no %s)" % (name, path))
        return True
    state = read_state(path)
    run_dir = state.get("dir", "")
    pids = [int(p) for p in state.get("pids", "").split(",") if p]
    kill_pids(pids, run_dir)
    still = [p for p in pids if ours(p, run_dir)]
    if still:
        log("ERROR: %s: pids %s are still running" % (name, still))
        return False
    # Keep the logs beside the build for a look after the run; the run folder goes.
    keep = os.path.join(state_dir, "logs", name)
    shutil.rmtree(keep, ignore_errors=True)
    os.makedirs(keep)
    for rel in state.get("logs", "").split(",") + ["logs/access.log"]:
        src = os.path.join(run_dir, rel)
        if rel and os.path.isfile(src):
            shutil.copy(src, os.path.join(keep, rel.replace("/", "-")))
    if run_dir.startswith(tempfile.gettempdir() + "/vexlink-peer-"):
        shutil.rmtree(run_dir, ignore_errors=True)
    os.remove(path)
    if not quiet:
        log("%s stopped (pids %s); logs in %s" % (name, state.get("pids"), keep))
    return True


def status(names, state_dir):
    ok = True
    for name in names or sorted(PEERS):
        path = state_path(state_dir, name)
        if not os.path.exists(path):
            print("%-10s stopped" % name)
            if names:
                ok = False
            continue
        st = read_state(path)
        pids = [int(p) for p in st.get("pids", "").split(",") if p]
        up = all(ours(p, st["dir"]) for p in pids)
        ports = " ".join("%s=%s" % (k[5:], v) for k, v in sorted(st.items()) if k.startswith("port."))
        print("%-10s %s pids %s %s" % (name, "running" if up else "DOWN", st.get("pids"), ports))
        ok = ok and up
    return ok


def mkfile(peer, rel, size, seed, sparse, state_dir):
    st = read_state(state_path(state_dir, peer))
    root = st.get("path.docroot")
    if not root:
        raise SystemExit("peer %s has no document root" % peer)
    path = os.path.normpath(os.path.join(root, rel.lstrip("/")))
    if not path.startswith(root + "/"):
        raise SystemExit("%s is outside the document root" % rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        if sparse:
            f.truncate(size)
        else:
            rng, left = random.Random(seed), size
            while left:
                n = min(left, 1 << 20)
                f.write(rng.randbytes(n))
                left -= n
    os.replace(tmp, path)
    print(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", choices=["start", "stop", "status", "mkfile"])
    ap.add_argument("args", nargs="*")
    default_state = os.environ.get("VEXLINK_PEERS") or (
        os.environ["VEXLINK_BUILD"] + "/peers" if os.environ.get("VEXLINK_BUILD") else None)
    ap.add_argument("--state", default=default_state, required=default_state is None,
                    help="folder for NAME.state files and the certificates (default $VEXLINK_BUILD/peers)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sparse", action="store_true", help="mkfile: a file of zeros that takes no disk space")
    a = ap.parse_args()
    state_dir = os.path.abspath(a.state)
    if a.command == "mkfile":
        if len(a.args) != 3:
            ap.error("mkfile needs PEER RELPATH SIZE")
        mkfile(a.args[0], a.args[1], int(a.args[2]), a.seed, a.sparse, state_dir)
        return 0
    unknown = [n for n in a.args if n not in PEERS]
    if unknown:
        ap.error("unknown peer(s) %s; known: %s" % (", ".join(unknown), ", ".join(sorted(PEERS))))
    if a.command == "status":
        return 0 if status(a.args, state_dir) else 1
    if not a.args:
        ap.error("name at least one peer")
    if os.geteuid() != 0 and a.command == "start":
        log("warning: not root; apache, squid and tinyproxy need root to drop to their users")
    ok = True
    for name in a.args:
        ok = (start(name, state_dir) if a.command == "start" else stop(name, state_dir)) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
