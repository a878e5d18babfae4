// expected: by hand
// Objects that hold each other: nested toSource calls end at the call depth
// limit instead of exhausting the native stack.
var x = {};
var y = {x: x};
x.y = y;
print("before");
print(x.toSource());
