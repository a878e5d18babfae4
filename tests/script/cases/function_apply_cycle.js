// expected: by hand
// apply applied to apply with a list holding itself calls natively without
// end: the calls meet the call depth limit.
var apply = Function.prototype.apply;
var list = [apply, null];
list[1] = list;
print("before");
apply.apply(apply, list);
