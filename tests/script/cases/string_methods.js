// String methods on empty, ASCII, non-ASCII (a surrogate pair included) and
// long texts. show() writes strings quoted, units above 126 as &#N; and long
// ones by their length and end units.
function show(v) { if (v && typeof v == "object" && v instanceof Array) { var a = "["; for (var i = 0; i < v.length; i++) a += (i ? "," : "") + show(v[i]); return a + "]"; } if (typeof v != "string") return "" + v; if (v.length > 40) return "#" + v.length + ":" + v.charCodeAt(0) + "." + v.charCodeAt(v.length - 1); var s = '"'; for (var j = 0; j < v.length; j++) s += v.charCodeAt(j) > 126 || v.charCodeAt(j) < 32 ? "&#" + v.charCodeAt(j) + ";" : v.charAt(j); return s + '"'; }
var many = "";
for (var i = 0; i < 2000; i++) many += "ab";
many += "c";
var texts = ["", "abc", "h\u00e9llo w\u00f6rld", "a\ud83d\ude00b", many];
for (var t = 0; t < texts.length; t++) {
  var s = texts[t];
  var name = show(s);
  print(name, "length", s.length);
  print(name, "charAt", show(s.charAt(0)), show(s.charAt(1)), show(s.charAt(-1)), show(s.charAt(s.length)), show(s.charAt()), show(s.charAt(1.9)));
  print(name, "charCodeAt", s.charCodeAt(0), s.charCodeAt(1), s.charCodeAt(-1), s.charCodeAt(99999), s.charCodeAt(2.9), s.charCodeAt());
  print(name, "indexOf", s.indexOf("b"), s.indexOf("b", 2), s.indexOf("c"), s.indexOf(""), s.indexOf("zz"), s.indexOf("b", -5), s.indexOf("ab", 1), s.indexOf("b", 1e10));
  print(name, "lastIndexOf", s.lastIndexOf("b"), s.lastIndexOf("b", 2), s.lastIndexOf(""), s.lastIndexOf("", 1), s.lastIndexOf("ab", NaN), s.lastIndexOf("b", -1), s.lastIndexOf("ab", 1e10));
  print(name, "slice", show(s.slice(1)), show(s.slice(-2)), show(s.slice(1, -1)), show(s.slice(2, 1)), show(s.slice(-100, 2)), show(s.slice(0, undefined)), show(s.slice(0, 1e10)), show(s.slice(-1e10)));
  print(name, "substring", show(s.substring(1)), show(s.substring(3, 1)), show(s.substring(-5, 2)), show(s.substring(NaN)), show(s.substring(2, NaN)), show(s.substring(1, undefined)), show(s.substring(1e10, 1)));
  print(name, "substr", show(s.substr(1, 2)), show(s.substr(-2)), show(s.substr(-2, 1)), show(s.substr(1, -1)), show(s.substr(99)), show(s.substr(1, undefined)), show(s.substr(-1e10, 2)), show(s.substr(0, 1e10)));
  print(name, "case", show(s.toUpperCase()), show(s.toLowerCase()));
  print(name, "concat", show(s.concat()), show(s.concat(1, null, undefined, true)));
}
print(show("h\u00e9llo".toUpperCase()), show("\u00c9T\u00c9".toLowerCase()), show("MiXeD 123 \u0391\u03b2".toLowerCase()), show("MiXeD 123 \u0391\u03b2".toUpperCase()));
print(show("a\ud83d\ude00b".charAt(1)), "a\ud83d\ude00b".charCodeAt(2), "a\ud83d\ude00b".indexOf("\ude00"), "a\ud83d\ude00b".lastIndexOf("\ud83d"));
print(show(String.fromCharCode()), show(String.fromCharCode(72, 105, 33)), show(String.fromCharCode(65536 + 65)), show(String.fromCharCode("66", 67.9, -1)), show(String.fromCharCode(0xd83d, 0xde00)), String.fromCharCode.length);
print(String(), String(12), String(null), String(undefined), String(true), String("s"), String(1.5), String(-0));
var w = new String(12);
print(typeof w, w.length, w.toString(), w.valueOf(), w + "", w == "12", w[0], w[1], w[2], typeof w.valueOf());
print(new String().length, new String("x\u00e9").length, "abc"[1], "abc"[3], "abc"["1"], "abc"[-1]);
print("abc".concat("de", "f"), "ab".concat(1, 2), "x".concat(["y", "z"].length));
print("Abc".toLowerCase(), "Abc".toUpperCase(), "abc".toString(), "abc".valueOf());
var obj = { toString: function () { return "Zq"; } };
print("aZqb".indexOf(obj), "Zq".concat(obj), String(obj), "aZqbZq".lastIndexOf(obj));
