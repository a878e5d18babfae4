#!/usr/bin/env bash
# Makes NAME.out for the script cases whose behaviour is the standard one, by
# running them once in node (a standard ECMAScript engine) with the same
# print. Cases whose first line is "// expected: by hand" are left alone.
# Run by a developer when adding cases; the outputs are committed, so tests
# need no node.
set -euo pipefail
cd "$(dirname "$0")"
[ $# -gt 0 ] || set -- *.js
for js in "$@"; do
  case "$js" in *.js) ;; *) js="$js.js" ;; esac
  if head -1 "$js" | grep -q '^// expected: by hand'; then continue; fi
  # The case's environment (NAME.env), as the test runs it. node's time
  # zones come from ICU, which reads no POSIX rule strings: it gets the
  # tzdata zone named before the rule ("EST5EDT" for
  # "EST5EDT,M3.2.0,M11.1.0"), whose rules are the same for the years the
  # cases use.
  environment=()
  if [ -f "${js%.js}.env" ]; then
    for setting in $(cat "${js%.js}.env"); do
      case "$setting" in TZ=*) setting="${setting%%,*}" ;; esac
      environment+=("$setting")
    done
  fi
  env ${environment[@]+"${environment[@]}"} node -e '
    const vm = require("vm"), fs = require("fs");
    const out = [];
    const context = { print: function () {
      out.push(Array.prototype.map.call(arguments, function (a) { return String(a); }).join(" ")); } };
    vm.createContext(context);
    try { vm.runInContext(fs.readFileSync(process.argv[1], "utf8"), context); }
    finally { process.stdout.write(out.map(function (l) { return l + "\n"; }).join("")); }
  ' "$js" > "${js%.js}.out"
done
