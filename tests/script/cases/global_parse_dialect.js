// expected: by hand
// parseInt and parseFloat where this dialect differs from current engines:
// a leading 0 reads octal unless an 8 or 9 follows, the white space skipped
// is the engine's own set (U+200B in, U+2028 and U+FEFF out), and an object
// argument becomes a primitive through valueOf first.
print(parseInt("010"), parseInt("0777"), parseInt("019"), parseInt("-017"), parseInt("010", 10));
print(parseInt("\u200B5"), parseInt("\u20285"), parseInt("\uFEFF5"));
print(parseFloat("\u200B5.5"), parseFloat("\u20285.5"), parseFloat("\uFEFF5.5"));
print(parseFloat({valueOf: function () { return "2.5"; }}), parseInt({valueOf: function () { return "0x10"; }}));
print(parseint("12"), parsefloat("1.5"), isnan(NaN), isfinite(1), nan === nan, infinity);
