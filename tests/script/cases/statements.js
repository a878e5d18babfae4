// Statements: conditions, loops, labels, switch, for-in and with.
var out = [];
if (1) print("if"); else print("else");
if (0) print("if"); else if (0) print("else if"); else print("else");
var n = 0; while (n < 3) n++; print("while", n);
do n++; while (n < 3); print("do", n);
for (var i = 0, t = 0; i < 5; i++) t += i; print("for", t, i);
for (;;) { if (++n > 10) break; } print("forever", n);
outer: for (var x = 0; x < 3; x++) {
  for (var y = 0; y < 3; y++) {
    if (y == 1) continue outer;
    if (x == 2) break outer;
    print("pair", x, y);
  }
}
block: { print("in block"); if (1) break block; print("not reached"); }
function day(d) {
  var r = "";
  switch (d) {
    case 0: r += "sun"; break;
    default: r += "other";
    case 6: r += "sat"; break;
    case "1": r += "string one"; break;
  }
  return r;
}
print(day(0), day(6), day(3), day(1), day("1"));
switch (2) { case 1: case 2: case 3: print("two-ish"); }
var keys = ""; var obj = {b: 1, a: 2, c: 3};
for (var k in obj) keys += k;
print("for-in", keys);
var count = 0; for (k in obj) { if (k == "a") continue; count++; } print("skipped", count);
for (var j = 0; j < 3; j++) { switch (j) { case 1: continue; } print("switch-continue", j); }
var w = {p: 5, q: 6};
with (w) { print("with", p + q); p = 7; }
print(w.p);
var m = 0;
while (true) { m++; if (m == 2) continue; if (m > 4) break; }
print("m", m);
