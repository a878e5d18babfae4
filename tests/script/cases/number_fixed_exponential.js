// toFixed and toExponential over a table of values and digit counts: exact
// rounding, halves away from zero, trailing zeros kept. toFixed stays within
// 15 significant digits here, where this engine and the standard agree.
var values = [0, 1, -1, 0.5, 1.5, 2.5, -2.5, 0.125, 1.25, 1.35, 1.45, 1.005, 9.995, 99.995, 0.1, 0.7, 2 / 3,
              -1 / 3, 123.456, -123.456, 12345.6789, 0.000123, 0.00000123, 1e-7, 1e-10, 3e-300, 1234567890123,
              Math.PI, 4503599627370497, 1 + Math.pow(2, -20), 25, 9.5, 1e20, 1.7976931348623157e308];
for (var i = 0; i < values.length; i++) {
  var v = values[i];
  var whole = 0;
  for (var t = Math.floor(Math.abs(v)); t >= 1; t = Math.floor(t / 10)) whole++;
  for (var d = 0; d <= 15 - whole; d++) print("fixed", i, d, v.toFixed(d));
  for (var d = 0; d <= 20; d++) print("exponential", i, d, v.toExponential(d));
}
print((-0).toFixed(2));
print((-0.001).toFixed(2));
print((-0).toExponential(1));
print(NaN.toFixed(2), Infinity.toFixed(1), (-Infinity).toExponential(3));
print((1.5).toFixed(2.9));
print((1.5).toFixed("3"));
print(new Number(2.5).toFixed());
