// expected: by hand
// An inner function sees its own variables, with and catch scopes and the
// globals, never the variables of the function around it.
var seen = "global";
function outer() {
  var seen = "outer";
  function inner() { return seen; }
  return inner();
}
print(outer());
function declaresInEnclosingScope() { var f = function named() { return 1; }; return typeof named; }
print(declaresInEnclosingScope());
function f() {} (1);
print(typeof f);
print(0.1 + 0.2, 1 / 3, 123456789012345680000);
