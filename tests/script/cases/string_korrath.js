// expected: by hand
// The String class in the Korrath flavour: fromCharCode writes a value of
// 256 or more as two 8-bit units, and the lower-case names serve as well
// (a RegExp made by its constructor: Korrath refuses literals without its
// option bit).
var pair = String.fromCharCode(321, 65, 65536 + 66);
print(pair.length, pair.charCodeAt(0), pair.charCodeAt(1), pair.charCodeAt(2), pair.charCodeAt(3));
print("abc".charat(1), "abc".charcodeat(1), "ABC".tolowercase(), "abc".touppercase(), "abcb".indexof("b"), "abcb".lastindexof("b"));
print(String.fromcharcode(72, 73), new String("k").tostring(), new String("k").valueof(), "q".tosource());
print("a,b".split(",").length, "abc".substr(1), "x".bold(), "abc".replace(new RegExp("b"), "B"));
