// expected: by hand
// The RegExp class where this dialect answers unlike a standard engine, as
// designed: each line notes the standard answer.
function show(v) { if (v && typeof v == "object" && v instanceof Array) { var a = "["; for (var i = 0; i < v.length; i++) a += (i ? "," : "") + show(v[i]); return a + "]"; } if (typeof v != "string") return "" + v; var s = '"'; for (var j = 0; j < v.length; j++) s += v.charCodeAt(j) > 126 || v.charCodeAt(j) < 32 ? "&#" + v.charCodeAt(j) + ";" : v.charAt(j); return s + '"'; }
// A group that took no part in the match is "" (standard: undefined).
print(show(/(a)|(b)/.exec("b")), show("abc".match(/(a)(x)?/)));
// "$" with digits names a group only when it exists, "$0" is the whole match,
// "$+" the last group ("" without one) and "$_" the whole text (standard:
// left as written).
print("x-y".replace(/(x)-(y)/, "$2$1$3"), "abc".replace(/(b)/, "$12|$0|$+|$_"), "abc".replace(/b/, "$+"));
// No search starts at the very end of the text, so no final empty match
// (standard: one more).
print("abc".replace(/x*/g, "-"), show("abc".match(/b*/g)), "aaa".replace(/a*/g, "-"));
// exec and test without an argument search the class-wide input, and exec
// refuses an empty one (standard: the text "undefined").
RegExp.input = "zaz";
print(show(/a/.exec()), /a/.exec().index, /a/.test(), RegExp.$_, RegExp.input === RegExp["$_"]);
RegExp.input = "";
print(/a/.test(), /x*/.test());
try { /a/.exec(); } catch (e) { print("exec", e.number); }
// Class-wide flags apply to every search while they are set.
RegExp.multiline = true;
print(/^b/.test("a\nb"), RegExp["$*"], RegExp.multiline);
RegExp["$*"] = 0;
RegExp.ignoreCase = 1;
print(/^b/.test("a\nb"), /A/.test("a"), RegExp.ignoreCase);
RegExp.ignoreCase = false;
RegExp.global = true;
var r = /a/;
print(r.exec("aa").index, r.exec("aa").index, r.exec("aa"), RegExp.global);
RegExp.global = false;
// lastIndex holds where the last search ended, global or not (standard: a
// search without "g" leaves it), and is clamped to 0..4294967295.
var q = /b/;
q.exec("abc");
print(q.lastIndex, q.test("b"), q.lastIndex);
var values = [-5, 1.9, "2", NaN, 4294967295, 4294967296, 1e20, -Infinity];
var seen = "";
for (var k = 0; k < values.length; k++) { q.lastIndex = values[k]; seen += " " + q.lastIndex + typeof q.lastIndex; }
print(seen);
// An empty pattern's source is "" (standard: "(?:)").
print(new RegExp().source, new RegExp(), new RegExp(undefined).source.length, RegExp.prototype.source.length);
// The class-wide results: lastParen needs a group; they stay after a failure.
/a/.exec("a");
print(show(RegExp.lastParen), RegExp.lastMatch);
/(x)(y)/.exec("--xy--");
/none/.exec("--");
print(RegExp.$1, RegExp.$2, RegExp.lastParen, RegExp.leftContext, RegExp.rightContext, RegExp.$9 === "");
// A flag may repeat (standard: a SyntaxError).
print(new RegExp("a", "gg").global, new RegExp("a", "").global);
// Calling a regular expression runs exec.
var digits = /(\d+)/;
print(show(digits("ab12")), digits("x9").index, show(/z/("abc")));
// Errors: an invalid pattern or flag (8), flags beside a RegExp (19).
function failure(f) { try { f(); return "none"; } catch (e) { return e.number; } }
print(failure(function () { new RegExp("a", "x"); }), failure(function () { new RegExp("("); }), failure(function () { new RegExp("[a"); }),
  failure(function () { /a/.compile("["); }), failure(function () { new RegExp(/a/, "g"); }), failure(function () { RegExp(/a/, "i"); }),
  failure(function () { new RegExp(/a/, undefined); }), failure(function () { RegExp.prototype.exec.call({}, "a"); }));
