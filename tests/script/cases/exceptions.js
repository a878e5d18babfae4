// Exceptions: catch, finally, rethrow, and finally parts run by jumps.
function trace(s) { print(s); }
try { throw 1; } catch (e) { trace("caught " + e); }
try { trace("try"); } finally { trace("finally"); }
try { try { throw "inner"; } finally { trace("inner finally"); } } catch (e) { trace("outer caught " + e); }
try { try { throw 1; } catch (e) { throw e + 1; } finally { trace("finally after catch"); } } catch (e) { trace("got " + e); }
function f() { try { return "from try"; } finally { trace("finally on return"); } }
trace(f());
function g() { try { throw 1; } catch (e) { return "from catch"; } finally { trace("finally on catch return"); } }
trace(g());
function h() { try { return 1; } finally { return 2; } }
trace(h());
for (var i = 0; i < 3; i++) {
  try { if (i == 1) continue; if (i == 2) break; trace("body " + i); } finally { trace("finally " + i); }
}
lbl: for (var a = 0; a < 2; a++) {
  for (var b = 0; b < 2; b++) {
    try { try { if (b == 1) continue lbl; } finally { trace("in " + a + b); } } finally { trace("out " + a + b); }
  }
}
function thrower() { throw "deep"; }
function middle() { thrower(); trace("not reached"); }
try { middle(); } catch (e) { trace("across calls " + e); }
try { undefinedFunction(); } catch (e) { trace(e.name); }
try { var n = null; n.property; } catch (e) { trace(e.name); }
try { throw {code: 7}; } catch (e) { trace("object " + e.code); }
var log = "";
for (var k in {a: 1, b: 2}) { try { for (var j in {x: 1, y: 2}) { if (j == "x") break; } } finally { log += k; } }
trace(log);
function nested() {
  try { try { throw "x"; } finally { trace("f1"); } } finally { trace("f2"); }
}
try { nested(); } catch (e) { trace("nested " + e); }
try { try { throw 1; } finally { try { throw 2; } catch (e) { trace("inner " + e); } } } catch (e) { trace("outer " + e); }
while (true) { try { break; } finally { trace("break finally"); } }
function deep(n) { if (n == 0) throw "bottom"; try { deep(n - 1); } finally { trace("unwind " + n); } }
try { deep(3); } catch (e) { trace(e); }
