// The Math functions over ordinary and special arguments: signed zeros,
// infinities and NaN, and conversion of their arguments.
function show(x) {
  if (x === 0) return 1 / x < 0 ? "-0" : "0";
  if (x !== x || x === Infinity || x === -Infinity || Math.floor(x) === x) return x;
  var m = Math.abs(x);
  return m >= 1e3 || m < 1e-3 ? x.toExponential(12) : x.toFixed(12);
}
var args = [0, -0, 1, -1, 0.5, -0.5, 2, -2.5, 2.5, -0.4, 0.49999999999999994, 4503599627370497, 10, 1e-7, 1e300,
            Infinity, -Infinity, NaN, "3", null, undefined, true];
var names = ["abs", "acos", "asin", "atan", "ceil", "cos", "exp", "floor", "log", "round", "sin", "sqrt", "tan"];
for (var n = 0; n < names.length; n++)
  for (var i = 0; i < args.length; i++) print(names[n], i, show(Math[names[n]](args[i])));
var pairs = [[0, 0], [-0, -0], [-0, 0], [0, -0], [1, 0], [-1, 0], [0, -1], [-0, -1], [2, Infinity], [0.5, Infinity],
             [2, -Infinity], [-0.5, -Infinity], [Infinity, 1], [-Infinity, 1], [Infinity, Infinity],
             [Infinity, -Infinity], [-Infinity, Infinity], [-Infinity, -Infinity], [NaN, 1], [1, NaN], [2, 3],
             [-8, 1 / 3], [0.5, -2], [NaN, 0], [NaN, -0], [0, -1], [-0, -3], [-0, -2], [4, 0.5], [1e300, 2]];
for (var i = 0; i < pairs.length; i++) {
  print("atan2", i, show(Math.atan2(pairs[i][0], pairs[i][1])));
  print("pow", i, show(Math.pow(pairs[i][0], pairs[i][1])));
}
print(show(Math.max()), show(Math.min()), Math.max(5), Math.min(5), Math.max(3, 1, 7), Math.min(3, 1, 7));
print(Math.max(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), Math.min(4, -2, 8, -9, 0), Math.max(1, NaN, 3), Math.min(NaN, 1));
print(show(Math.max(-0, 0)), show(Math.max(0, -0)), show(Math.min(0, -0)), show(Math.min(-0, 0)));
print(Math.max("7", "10"), Math.max(1, undefined), Math.min(null, 1), Math.max(true, 0));
var calls = 0;
var counted = {valueOf: function () { calls++; return 1; }};
print(Math.max(NaN, counted, counted), calls);
print(Math.abs({valueOf: function () { return -4; }}), Math.floor("  -2.5 "));
print(show(Math.E), show(Math.LN10), show(Math.LN2), show(Math.LOG2E), show(Math.LOG10E));
print(show(Math.PI), show(Math.SQRT1_2), show(Math.SQRT2));
print(Math.E === 2.718281828459045, Math.LOG2E === 1.4426950408889634, Math.PI === 3.141592653589793);
print(Math.SQRT2 === 1.4142135623730951, Math.LN2 === 0.6931471805599453, Math.LOG10E === 0.4342944819032518);
Math.PI = 3;
print(Math.PI === 3.141592653589793, typeof Math, typeof Math.sin);
