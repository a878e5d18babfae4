// split, replace, match and search with text patterns and with regular
// expressions, as a standard engine answers them (trailing empty pieces after
// a match that ends the text are in string_dialect.js).
function show(v) { if (v && typeof v == "object" && v instanceof Array) { var a = "["; for (var i = 0; i < v.length; i++) a += (i ? "," : "") + show(v[i]); return a + "]"; } if (typeof v != "string") return "" + v; var s = '"'; for (var j = 0; j < v.length; j++) s += v.charCodeAt(j) > 126 || v.charCodeAt(j) < 32 ? "&#" + v.charCodeAt(j) + ";" : v.charAt(j); return s + '"'; }
var splits = [
  ["a,b,c", ","], ["a,b,", ","], [",a", ","], ["", ","], ["", ""], ["abc", ""], ["a\u00e9\ud83d\ude00", ""],
  ["a--b--c", "--"], ["aaa", "a"], ["abc", "abcd"], ["a,b,c", /,/], ["a, b ,c", /\s*,\s*/], ["a1b22c333d", /\d+/],
  ["a1b2c3d", /(\d)/], ["abc", /(x*)/], ["abc", /x*/], ["ab,c", /,?/], ["a,bc", /,|(?=c)/], ["a,b,,c", /,(?=c)/],
  ["A<B>bold</B>x", /<(\/)?([^<>]+)>/], ["", /x/], ["", /x*/], ["Hello World", /o/i], ["one\ntwo", /$/m], ["abc", /$/]
];
for (var i = 0; i < splits.length; i++) {
  var t = splits[i][0], sep = splits[i][1];
  print(show(t), sep, show(t.split(sep)), show(t.split(sep, 2)), show(t.split(sep, 0)), show(t.split(sep, 1)));
}
print(show("a,b,c".split(",", -1)), show("a,b,c".split(",", 4294967297)), show("a,b,c".split(/,/, -1)), show("a,b,c".split(",", undefined)));
print(show("abc".split()), show("a,b".split(",", "1")), show("a b".split(" ", null)));
var replaces = [
  ["abcabc", "b", "X"], ["abc", "", "X"], ["abc", "z", "X"], ["abc", "c", ""],
  ["abcabc", /b/, "X"], ["abcabc", /b/g, "X"], ["aaa", /a/g, ""], ["ABC abc", /b/gi, "[$&]"],
  ["John Smith", /(\w+)\s(\w+)/, "$2, $1"], ["abc", /b/, "[$`|$&|$']"], ["aXbXc", /X/g, "[$`]"], ["aXbXc", /X/g, "[$']"],
  ["abc", /b/, "$$"], ["abc", /b/, "$"], ["abc", /(b)/, "$1$1"], ["abc", /b/, "$x$"], ["x-y", /(x)-(y)/, "$2$1"],
  ["line1\nline2", /^l/gm, "L"], ["tab\there", /\s/, "_"], ["a.b.c", /\./g, "/"], ["caf\u00e9", /\u00e9/, "e"]
];
for (var r = 0; r < replaces.length; r++) print(show(replaces[r][0]), replaces[r][1], show(replaces[r][2]), show(replaces[r][0].replace(replaces[r][1], replaces[r][2])));
print(show("abc".replace(/(b)/g, function (m, g1, off, str) { return "<" + m + g1 + off + str + ">"; })));
print(show("aXbXc".replace(/X/g, function (m, off, str) { return "[" + off + str.length + "]"; })));
print(show("a1b2".replace(/(\d)|(z)/g, function (m, d, z) { return "{" + d + "," + z + "}"; })));
print(show("abc".replace(/b/, function () { return 42; })), show("abc".replace(/b/, function () { })));
var matches = [["abc", /b/], ["abc", /x/], ["abcb", /b/g], ["aBcb", /b/gi], ["abc", /x/g], ["a1b22", /\d+/g], ["abc", /(a)(x)/],
  ["abc", "b"], ["a.c", "."], ["abcd", /b*c/g], ["", /x*/]];
for (var m = 0; m < matches.length; m++) print(show(matches[m][0]), matches[m][1], show(matches[m][0].match(matches[m][1])));
var found = "abc".match(/(b)(c)/);
print(found.index, show(found.input), found.length);
var searches = [["abc", /c/], ["abc", /x/], ["abc", "b"], ["aBc", /b/i], ["abc", /$/], ["a.b", "."], ["", /x*/]];
for (var n = 0; n < searches.length; n++) print(show(searches[n][0]), searches[n][1], searches[n][0].search(searches[n][1]));
var g = /b/g;
g.lastIndex = 2;
print("abcb".search(g), g.lastIndex, "abc".replace(g, "X"), show("abcb".match(g)));
