// encodeURI, encodeURIComponent, decodeURI and decodeURIComponent: every
// ASCII character, UTF-8 of one to four bytes, round trips, and malformed
// input (URIError).
var ascii = "";
for (var i = 0; i < 128; i++) {
  var c = unescape("%" + (i < 16 ? "0" : "") + i.toString(16));
  print(i, encodeURI(c), encodeURIComponent(c));
  ascii += c;
}
var wide = ["\u00E9", "\u20AC", "\u07FF", "\u0800", "\uFFFF", "\uD83D\uDE00", "\uDBFF\uDFFF", "a b&c=d/e?f#g%h"];
for (var i = 0; i < wide.length; i++) {
  print("wide", i, encodeURI(wide[i]), encodeURIComponent(wide[i]));
  print("back", i, escape(decodeURI(encodeURI(wide[i]))), escape(decodeURIComponent(encodeURIComponent(wide[i]))));
}
print(escape(decodeURIComponent(encodeURIComponent(ascii))) === escape(ascii));
print(decodeURIComponent("%E2%82%AC"), escape(decodeURIComponent("%e2%82%ac")), decodeURIComponent("%41%42c"));
print(decodeURIComponent("%2F%3F%23%26%3D%2B%24%2C%3B%3A%40"), decodeURI("plain text"), decodeURI(""));
print(escape(decodeURIComponent("%F0%9F%98%80")), escape(decodeURIComponent("%00")), encodeURIComponent(""));
print(encodeURIComponent(12.5), encodeURI(null), decodeURI(undefined), encodeURIComponent(true));
var malformed = ["%", "%4", "%zz", "%41%4", "%E2%82", "%E2%82x", "%C3%28", "%FF", "%80", "%C0%80", "%F8%88%80%80%80",
                 "a%", "%%41", "%E2%82%AC%"];
for (var i = 0; i < malformed.length; i++) {
  try { decodeURI(malformed[i]); print("bad", i, "no error"); } catch (e) { print("bad", i, e.name); }
  try { decodeURIComponent(malformed[i]); print("bad", i, "no error"); } catch (e) { print("bad", i, e.name); }
}
var lone = ["\uD800", "\uDC00", "a\uD800b", "\uDC00\uD800", "\uD83D"];
for (var i = 0; i < lone.length; i++) {
  try { encodeURI(lone[i]); print("lone", i, "no error"); } catch (e) { print("lone", i, e.name); }
  try { encodeURIComponent(lone[i]); print("lone", i, "no error"); } catch (e) { print("lone", i, e.name); }
}
