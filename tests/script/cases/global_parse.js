// parseInt, parseFloat, isNaN and isFinite over tables of texts and values.
var intTexts = ["12px", " 12", "\t\n\v\f\r 42", "\u00A0\u3000\u2000\u202F\u1680 7", "-12", "+12", "- 12", "-",
                "", "   ", "0x1A", "0X1a", "-0x1F", "0x", "0xg", "08", "09", "0", "-0", "1e3", "1.9", ".5",
                "Infinity", "abc", "123abc456", "ff", "z", "0b11", "  0x10zz", "\u0661"];
var radixes = [undefined, 0, 2, 8, 10, 16, 36, 1, 37, -1, 4294967306, "16", null, 2.9];
for (var i = 0; i < intTexts.length; i++) print("int", i, parseInt(intTexts[i]));
for (var i = 0; i < intTexts.length; i++)
  for (var r = 0; r < radixes.length; r++) print("int", i, r, parseInt(intTexts[i], radixes[r]));
var values = [12.9, -0.5, 1e21, 0.0000005, null, undefined, true, {toString: function () { return "77"; }}];
for (var i = 0; i < values.length; i++) print("int value", i, parseInt(values[i]));
var floatTexts = ["3.5e2abc", "", "  ", "+", "-", ".5", "-.5e-3", "5.", "1e", "1e+", "1e-2x", "0x10", "012.5",
                  "00012", "Infinity", "-Infinityx", "+Infinity", "infinity", "NaN", "1.2.3", " \n 2.5 ", "1e400",
                  "-1e400", "5e-400", "abc", "0.1e1", "123", ".", "-.", "e5", "1_000"];
for (var i = 0; i < floatTexts.length; i++) print("float", i, parseFloat(floatTexts[i]));
print(parseFloat(3.25), parseFloat(null), parseFloat({toString: function () { return "2.5"; }}), 1 / parseFloat("-0"));
print(parseInt("9007199254740993"), parseInt("-9007199254740993", 10), parseInt("11111111111111111111111111111111", 2));
var tests = [0, -0, 1, NaN, Infinity, -Infinity, "12", "abc", "", " ", "0x10", null, undefined, true, {},
             {valueOf: function () { return 3; }}, "1e1000", "Infinity"];
for (var i = 0; i < tests.length; i++) print("test", i, isNaN(tests[i]), isFinite(tests[i]));
print(isNaN(), isFinite());
