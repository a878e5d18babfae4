// expected: by hand
// After $.flavor = "ecmascript" what is compiled refuses labels.
var early = new Function("a: for (;;) break a;");
early();
print("a label in JavaScript");
$.flavor = "ecmascript";
var late = new Function("a: for (;;) break a;");
late();
print("not reached");
