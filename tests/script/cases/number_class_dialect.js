// expected: by hand
// Number where this dialect differs from the standard: MIN_VALUE is the
// smallest normal double, numbers print with 15 significant digits, a radix
// other than 10 shows the integer part only, a radix outside 2..36 gives
// "NaN" (radix 0 means 10), and toSource.
print(Number.MIN_VALUE === 2.2250738585072014e-308, Number.MIN_VALUE === Math.pow(2, -1022));
print(Number.MAX_VALUE);
print((0.5).toString(2));
print((-10.75).toString(2));
print((5).toString(0));
print((5).toString(1));
print((5).toString(37));
print((5).toString(-2));
print((5).toString(4294967298));
print((5).toSource(), new Number(-1.5).toSource(), Number.prototype.toSource.call(NaN));
print(Number.min_value === Number.MIN_VALUE, Number.max_value === Number.MAX_VALUE, Number.nan !== Number.nan);
print(Number.negative_infinity, Number.positive_infinity, (12).tostring(), (12).valueof());
