// expected: by hand
// Run-time errors a script catches: their classes and details.
function show(f) { try { f(); print("no error"); } catch (e) { print(e.name + ": " + e.message); } }
show(function () { var n = 5; new n(); });
show(function () { var f = 3; f(); });
show(function () { var o = {}; o.missing(); });
show(function () { null.x; });
show(function () { var u; u.y; });
show(function () { var o = {}; o.a.b; });
show(function () { undeclared; });
show(function () { undeclared = 1; });
show(function () { 1 = 2; });
show(function () { "s"++; });
show(function () { "x" in 5; });
show(function () { for (var k in null) ; });
show(function () { throw 42; });
// delete removes own properties only, never a prototype's.
var o = {};
print(delete o.toString, typeof o.toString, typeof {}.toString);
print(delete o, typeof o);
implicit = 1;
print(delete implicit, typeof implicit);
