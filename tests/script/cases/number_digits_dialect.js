// expected: by hand
// Where this dialect differs from the standard: toPrecision counts decimals
// (integral values print as integers), fixed notation shows at most 15
// significant digits, a missing digit count is 0, and a count outside 0..20
// is RangeError 41.
print((123.456).toPrecision(2));
print((5).toPrecision(3));
print((1.5).toPrecision(3));
print((-1.25).toPrecision(1));
print((2.5).toPrecision(0));
print((1e-7).toPrecision(2));
print((0.000001).toPrecision(2));
print((1e21).toPrecision(3));
print((1.5).toPrecision());
print((123.456).toExponential());
print((2.5).toFixed());
print((123.456).toFixed(20));
print((0.1).toFixed(20));
print((1e20).toFixed(2));
print((1e21).toFixed(2));
var counts = [21, -1, 1e10, Infinity];
for (var i = 0; i < counts.length; i++) {
  try { (1.5).toFixed(counts[i]); print("no error"); } catch (e) { print(e.name, e.number); }
  try { (1.5).toExponential(counts[i]); print("no error"); } catch (e) { print(e.name, e.number); }
  try { (1.5).toPrecision(counts[i]); print("no error"); } catch (e) { print(e.name, e.number); }
}
print((1.5).toFixed(NaN));
