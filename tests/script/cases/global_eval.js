// eval: a text that defines functions and variables, the value of the last
// statement, non-string arguments returned as they are, and errors in the
// evaluated text.
eval("function twice(x) { return 2 * x; } var defined = 21; var other = twice(defined);");
print(twice(4), defined, other, typeof twice);
print(eval("1 + 2"), eval("var z = 5; z * z"), eval(""), eval("if (true) 'yes'; else 'no'"));
var o = {a: 1};
print(eval(5), eval(o) === o, eval(null), eval(), eval(true));
print(eval("defined + 1"), eval("(function () { return 'inner'; })()"));
eval("defined = 99");
print(defined);
print(eval("eval('3 * 4')"));
try { eval("a b"); print("no error"); } catch (e) { print(e.name); }
try { eval("throw 'thrown'"); } catch (e) { print(e); }
try { eval("null.x"); } catch (e) { print(e.name); }
var count = 0;
for (var i = 0; i < 5; i++) eval("count++");
print(count);
