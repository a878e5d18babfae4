// expected: by hand
// The String class where this dialect answers unlike a standard engine, as
// designed: each line notes the standard answer.
function show(v) { if (v && typeof v == "object" && v instanceof Array) { var a = "["; for (var i = 0; i < v.length; i++) a += (i ? "," : "") + show(v[i]); return a + "]"; } if (typeof v != "string") return "" + v; var s = '"'; for (var j = 0; j < v.length; j++) s += v.charCodeAt(j) > 126 || v.charCodeAt(j) < 32 ? "&#" + v.charCodeAt(j) + ";" : v.charAt(j); return s + '"'; }
// indexOf of the empty text past the end is -1 (standard: the length).
print("abc".indexOf("", 2), "abc".indexOf("", 5), "".indexOf("", 1), "abc".lastIndexOf(""), "abc".lastIndexOf("", 1));
// substr() without arguments takes nothing (standard: the whole text).
print(show("abc".substr()), show("abc".substr(1)), show("abc".substr(undefined)));
// A text pattern is replaced once and literally, and the replacement is a
// text (standard: "$" patterns, and a function is called).
var text = { toString: function () { return "[$&]"; } };
print("abcb".replace("b", "$&$$"), "abc".replace("b", text), "a.c".replace(".", "$'"));
// split() without a separator splits at "undefined" (standard: one piece).
print(show("a undefined b".split()), show("abc".split()), show("abc".split(undefined, 1)));
// No empty piece follows a regular-expression match that ends the text
// (standard: a last ""); a text separator keeps it.
print(show("a,b,".split(/,/)), show("a1b2".split(/(\d)/)), show("a,b,".split(",")), show("abc".split(/c/)));
// HTML methods write upper-case tags and escape nothing.
print("x".anchor("n"), "x".big(), "x".blink(), "x".bold(), "x".fixed(), "x".fontcolor("red"), "x".fontsize(3));
print("x".italics(), "x".link("u"), "x".small(), "x".strike(), "x".sub(), "x".sup());
print("x".fontcolor(), "x".anchor(undefined), "<&>".link('"q"'), "".bold());
// toSource writes the text between quotes as it is.
print("ab".toSource(), new String('q"').toSource(), String.prototype.toSource());
// Case mapping is unit by unit: no unit becomes two.
print("stra\u00dfe".toUpperCase().length, "\u0130".toLowerCase().length, "\u0130".toLowerCase().charCodeAt(0), "\u00df".toUpperCase().charCodeAt(0));
// Object arguments of charAt, indexOf and the others become primitives with
// the string hint (standard: the number hint, through valueOf); substring and
// substr take the number hint.
var two = { valueOf: function () { return 2; }, toString: function () { return "1"; } };
print("xyz".charAt(two), "xyz".substring(two), "xyz".indexOf("z", two));
// Index properties of a String object are read-only.
var w = new String("ab");
w[0] = "z";
w.length = 7;
print(w[0], w.length, w[5]);
// toString and valueOf belong to String objects.
try { String.prototype.valueOf.call({}); } catch (e) { print("valueOf", e.number); }
try { String.prototype.toString.call(5); } catch (e) { print("toString", e.number); }
