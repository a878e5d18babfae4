// toString with a radix: integers in every radix from 2 to 36, negative
// values, radix 10 and a missing radix.
var values = [0, 1, 5, 35, 36, 255, -255, 4294967295, 4294967296, 9007199254740991, -1e15, 123456789];
for (var i = 0; i < values.length; i++)
  for (var r = 2; r <= 36; r++) print(i, r, values[i].toString(r));
print((255).toString(16), (255).toString(), (255).toString(10), (-0).toString(2));
print((1e21).toString(10), (1.5).toString(10), (0.1).toString());
print(NaN.toString(2), Infinity.toString(16), (-Infinity).toString(36));
print(new Number(31).toString(16), Number.prototype.toString.call(7, 2), (10).toLocaleString());
