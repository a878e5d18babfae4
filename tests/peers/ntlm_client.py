"""A known-good NTLM client made with the GSSAPI NTLMSSP initiator (gss-ntlmssp), the
reference for the NTLM verifier: it prints the final status and body.
Usage: ntlm_client.py URL 'DOMAIN\\user' password [--proxy PORT]   (run with Debian's python3)"""
import base64
import http.client
import sys
import urllib.parse

import gssapi

NTLMSSP = gssapi.OID.from_int_seq("1.3.6.1.4.1.311.2.2.10")
args = [a for a in sys.argv[1:] if a != "--proxy"]
proxy_port = int(args.pop()) if "--proxy" in sys.argv else None
url, user, password = urllib.parse.urlsplit(args[0]), args[1], args[2]
code, challenge, answer = ((407, "Proxy-Authenticate", "Proxy-Authorization") if proxy_port
                           else (401, "WWW-Authenticate", "Authorization"))
cred = gssapi.raw.acquire_cred_with_password(gssapi.Name(user, gssapi.NameType.user), password.encode(),
                                             usage="initiate", mechs=[NTLMSSP]).creds
ctx = gssapi.SecurityContext(name=gssapi.Name("HTTP@" + url.hostname, gssapi.NameType.hostbased_service),
                             creds=cred, mech=NTLMSSP, usage="initiate")
conn = http.client.HTTPConnection("127.0.0.1", proxy_port) if proxy_port else http.client.HTTPConnection(url.hostname, url.port)
target = args[0] if proxy_port else (url.path or "/")
token = ctx.step()
for _ in range(2):
    conn.request("GET", target, headers={answer: "NTLM " + base64.b64encode(token).decode()})
    r = conn.getresponse()
    body = r.read()
    offer = r.getheader(challenge, "").strip()
    if r.status != code or offer == "NTLM":
        break
    token = ctx.step(base64.b64decode(offer[5:]))
print(r.status)
print(body.decode().strip())
