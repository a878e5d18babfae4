// expected: by hand
// $.flavor changes the flavour at once: JScript writes a function's text
// without the leading line break that the other flavours give it.
function f(a) { return a; }
var before = f.toString();
$.flavor = "JScript";
var after = f.toString();
print(before == "\n" + after);
print(after);
