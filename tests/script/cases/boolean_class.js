// The Boolean class: truth by call, wrapper objects and their conversions.
var values = [true, false, 0, -0, 1, NaN, "", "0", "false", " ", null, undefined, {}, Infinity];
for (var i = 0; i < values.length; i++) print(i, Boolean(values[i]), new Boolean(values[i]).valueOf());
print(Boolean(), new Boolean().valueOf());
var b = new Boolean(false);
print(typeof b, b ? "object is true" : "object is false", b == false, b.toString(), b + "!");
print((true).toString(), false.valueOf(), typeof true.valueOf(), b instanceof Boolean);
print(Boolean.prototype.toString.call(true), Boolean.prototype.valueOf.call(false));
try { Boolean.prototype.toString.call(1); print("no error"); } catch (e) { print(e.name); }
