#!/usr/bin/env python3
"""Writes the auto-config benchmark's inputs into a folder: proxy.pac, a large
enterprise-style script (many shExpMatch and domain tests, lists walked in
loops, a few regular expressions with lookahead and lazy quantifiers, no name
lookups), and urls.js, the table of URLs and hosts the benchmark asks about,
which reach the script's early, middle and late tests and its default answer.
The same seed always gives the same files.
Usage: make_pac.py FOLDER"""
import os
import random
import sys

rng = random.Random(20240401)
WORDS = ["app", "svc", "cdn", "api", "media", "static", "auth", "mail", "shop", "data", "img", "edge", "sync",
         "docs", "login", "files", "stream", "news", "maps", "chat"]
TLDS = ["example.com", "example.net", "example.org", "sample.io", "corp.example", "partner.example"]


def name(i):
    return "%s%03d" % (rng.choice(WORDS), i)


def pac():
    direct = [".%s.%s" % (name(i), rng.choice(TLDS)) for i in range(150)]
    via_b = ["*.%s.%s" % (name(i), rng.choice(TLDS)) for i in range(150)]
    lines = []
    add = lines.append
    add("// The auto-config benchmark's script: an enterprise-style proxy selection.")
    add('var PROXY_A = "PROXY proxy-a.corp.example:8080; PROXY proxy-b.corp.example:8080; DIRECT";')
    add('var PROXY_B = "PROXY proxy-b.corp.example:8080; DIRECT";')
    add('var PROXY_C = "PROXY proxy-c.partner.example:3128";')
    add('var DEFAULT = "PROXY proxy-default.corp.example:3128; DIRECT";')
    add("var directDomains = [\n  %s\n];" % ",\n  ".join('"%s"' % d for d in direct))
    add("var viaB = [\n  %s\n];" % ",\n  ".join('"%s"' % p for p in via_b))
    add("// The internal hosts that are not public, by lookahead; API paths, by a lazy host part.")
    add(r"var internalOnly = /^(?=.*\.internal\.)(?!.*\.public\.)[a-z0-9.-]+$/;")
    add(r"var apiPath = /^https?:\/\/[^\/]*?\/(?:api|v\d+)\/.*?(?:\?|$)/;")
    add(r"var mediaFile = /^[^?]*?\.(?:mp4|webm|m3u8)(?=\?|$)/;")
    add(r"var numericHost = /^\d+\.\d+\.\d+\.\d+$/;")
    add("")
    add("function inDomains(host, list) {")
    add("  for (var i = 0; i < list.length; i++) if (dnsDomainIs(host, list[i])) return true;")
    add("  return false;")
    add("}")
    add("function matchesAny(host, patterns) {")
    add("  for (var i = 0; i < patterns.length; i++) if (shExpMatch(host, patterns[i])) return true;")
    add("  return false;")
    add("}")
    add("")
    add("function FindProxyForURL(url, host) {")
    add("  host = host.toLowerCase();")
    add('  if (isPlainHostName(host) || localHostOrDomainIs(host, "localhost.corp.example")) return "DIRECT";')
    add('  if (numericHost.test(host)) return "DIRECT";')
    add('  if (internalOnly.test(host)) return "DIRECT";')
    add('  if (dnsDomainLevels(host) > 6) return PROXY_C;')
    add("  if (inDomains(host, directDomains)) return \"DIRECT\";")
    add("  if (apiPath.test(url) && dnsDomainIs(host, \".partner.example\")) return PROXY_C;")
    add("  if (mediaFile.test(url)) return PROXY_B;")
    for i in range(600):
        kind = i % 4
        target = ["PROXY_A", "PROXY_B", "PROXY_C", '"DIRECT"'][i % 4 if i % 7 else 3]
        host = "%s.%s" % (name(i), rng.choice(TLDS))
        if kind == 0:
            add('  if (shExpMatch(host, "*.%s")) return %s;' % (host, target))
        elif kind == 1:
            add('  if (dnsDomainIs(host, ".%s")) return %s;' % (host, target))
        elif kind == 2:
            add('  if (shExpMatch(url, "http*://%s/*")) return %s;' % (host, target))
        else:
            add('  if (host == "%s" || shExpMatch(host, "%s-??.%s")) return %s;' % (host, host.split(".")[0],
                                                                                 ".".join(host.split(".")[1:]),
                                                                                 target))
    add("  if (matchesAny(host, viaB)) return PROXY_B;")
    add('  if (url.substring(0, 6) == "https:") return PROXY_A;')
    add("  return DEFAULT;")
    add("}")
    return "\n".join(lines) + "\n", direct, via_b


def urls(script, direct, via_b):
    hosts = []
    # Hosts that the script's own tests name, early, in the middle and late.
    named = [l.split('"')[1] for l in script.splitlines() if "shExpMatch(host, \"*." in l or "dnsDomainIs(host, \"." in l]
    named = [n.lstrip("*") for n in named if not n.startswith(".partner")]
    for n in named[::len(named) // 12][:12]:
        hosts.append(("http", "www" + n if n.startswith(".") else n))
    for d in direct[::40]:
        hosts.append(("https", "host" + d))
    for p in via_b[::40]:
        hosts.append(("http", p.replace("*", "node7")))
    hosts += [("http", "intranet"), ("http", "10.1.2.3"), ("https", "db.internal.corp.example"),
              ("https", "x.internal.public.example"), ("https", "a.b.c.d.e.f.g.example"),
              ("https", "www.partner.example"), ("http", "video.unknown.example"),
              ("https", "shop.nowhere.example"), ("http", "news.nowhere.example"), ("http", "Mixed.Case.Example")]
    table = []
    for i, (scheme, host) in enumerate(hosts):
        path = ["/", "/index.html", "/api/v1/items?id=%d" % i, "/v2/list", "/media/clip%d.mp4?t=3" % i,
                "/a/b/c.js"][i % 6]
        table.append(("%s://%s%s" % (scheme, host, path), host))
    return table


def main():
    folder = sys.argv[1]
    script, direct, via_b = pac()
    with open(os.path.join(folder, "proxy.pac"), "w") as f:
        f.write(script)
    table = urls(script, direct, via_b)
    with open(os.path.join(folder, "urls.js"), "w") as f:
        f.write("var URLS = [\n%s\n];\n" % ",\n".join('  ["%s", "%s"]' % (u, h) for u, h in table))
    with open(os.path.join(folder, "urls.txt"), "w") as f:
        f.write("".join(u + "\n" for u, _ in table))


main()
