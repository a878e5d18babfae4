// RegExp objects: construction, flags and source, exec and test with the
// global, ignore-case and multiline flags, lastIndex (also after a failed
// search) and the class-wide results of the last search.
function show(v) { if (v && typeof v == "object" && v instanceof Array) { var a = "["; for (var i = 0; i < v.length; i++) a += (i ? "," : "") + show(v[i]); return a + "]"; } if (typeof v != "string") return "" + v; var s = '"'; for (var j = 0; j < v.length; j++) s += v.charCodeAt(j) > 126 || v.charCodeAt(j) < 32 ? "&#" + v.charCodeAt(j) + ";" : v.charAt(j); return s + '"'; }
function flags(r) { return r.source + "|" + r.global + r.ignoreCase + r.multiline + "|" + r.lastIndex + "|" + r; }
print(flags(/a/), flags(/a/g), flags(/a/gim), flags(new RegExp("a", "gim")), flags(new RegExp("a+b")));
print(flags(RegExp("x", "i")), flags(RegExp("a+")), flags(new RegExp(/q/m)), flags(RegExp(/q/g)), flags(new RegExp(12)));
var same = /s/g;
print(RegExp(same) == same, new RegExp(same) == same, typeof same, same instanceof RegExp, RegExp("a+").test("baa"), RegExp("a+").exec("xaay")[0]);
var cases = [
  [/b/, "abc"], [/x/, "abc"], [/B/i, "abc"], [/^b/m, "a\nb"], [/^b/, "a\nb"], [/a$/m, "a\nb"], [/(\w+)\s(\w+)/, "red apple"],
[/a*/, "bbb"], [/(a|ab)c/, "abc"], [/a(b*)b/, "abbb"], [/a+?/, "aaa"], [/a{2,}/, "aaaa"],
  [/a..*b/, "axb"], [/[a-z]+/i, "XyZ1"], [/\bfoo\b/, "a foo b"], [/\d{3}-\d{4}/, "call 555-1234 now"],
  [/caf\u00e9/i, "CAF\u00c9"], [/(?=(a+))a*b\1/, "baaabac"], [/(.)\1/, "abccd"], [/[^abc]/, "abcd"], [/\u00e9|\ud83d\ude00/, "x\ud83d\ude00"],
  [/^\s+|\s+$/g, "  pad  "], [/(?:x)(y)?/, "xy"], [/a|b|c/, "zzc"], [/[.]/, "a.b"], [/\./, "ab"], [/a\/b/, "a/b"]
];
for (var i = 0; i < cases.length; i++) {
  var r = cases[i][0], t = cases[i][1];
  var m = r.exec(t);
  print(r, show(t), show(m), m ? m.index : "-", m ? show(m.input) : "-", r.test(t));
}
var g = /o/g, t = "foo boo";
var seen = [];
for (var k = 0; k < 6; k++) seen[k] = g.test(t) + "@" + g.lastIndex;
print(seen.length, show(seen[0]), show(seen[1]), show(seen[2]), show(seen[3]), show(seen[4]), show(seen[5]));
var e = /a/g;
e.exec("xa");
print(e.lastIndex, e.exec("xa"), e.lastIndex, show(e.exec("aaaa")), e.lastIndex);
e.lastIndex = 10;
print(e.test("aaa"), e.lastIndex);
/(\w+)\s(\w+)/.exec("red apple pie");
print(RegExp.$1, RegExp.$2, show(RegExp.$3), show(RegExp.lastMatch), show(RegExp.leftContext), show(RegExp.rightContext), RegExp.lastParen);
print(RegExp["$&"], RegExp["$`"] == RegExp.leftContext, show(RegExp["$'"]), RegExp["$+"]);
"xyz".replace(/(y)/, "Y");
print(RegExp.$1, RegExp.lastMatch, RegExp.leftContext, RegExp.rightContext, RegExp.lastParen);
/nomatch/.test("abc");
print(RegExp.$1, RegExp.lastMatch);
"2024-01-02".match(/(\d+)-(\d+)-(\d+)/);
print(RegExp.$1, RegExp.$2, RegExp.$3, RegExp.$4 === "", RegExp.$9 === "");
var sticky = /b/g;
sticky.test("ab");
print(sticky.lastIndex, sticky.test("ab"), sticky.lastIndex, sticky.test("abab"), sticky.lastIndex);
var re = /x/;
re.compile("y", "g");
print(flags(re), re.test("ay"), re.lastIndex);
re.compile("z");
print(flags(re));
