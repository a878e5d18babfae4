// expected: by hand
// Function source text: a line feed first outside JScript, "anonymous"
// for a function without name, the native-code text for native functions.
function add(a, b) { return a + b; }
print(add.toString() === add.toSource());
print(add.toString());
print(Function("a", "b", "return a").toString());
print([].join.toString());
print(Object.toString());
print(add.tostring() === add.toString());
function f() {}
f.call.prototype = 5;
print(typeof f.call.prototype);
print(f.call.length, f.apply.length, [].push.length, [].join.length);
function outer() { return inner(); }
function inner() { return outer.arguments; }
print(outer(1));
try { Object.prototype.toString.call.call({}); } catch (e) { print(e.name); }
