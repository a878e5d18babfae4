// expected: by hand
// An array that holds itself: each nested join is one call deeper, so the
// run ends at the call depth limit instead of exhausting the native stack.
var a = [1];
a[1] = a;
print("before");
print(a.join());
