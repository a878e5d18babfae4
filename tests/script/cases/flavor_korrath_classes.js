// expected: by hand
// Korrath: Object ignores its argument, lower-case member names, an
// undefined element has empty source text, and the Function constructor
// compiles nothing (called on an ordinary object it is an error).
var o = Object(5);
print(typeof o, o.__class__, o.hasOwnProperty("x"));
print([1, undefined, "s"].toSource(), ({a: 1}).tosource());
print([3, 1, 2].sort().tostring(), [3, 1, 2].reverse().join("-"));
Function("return 1");
print("not reached");
